// The identifiers the MediaCapture declarations hold, checked without Windows: every
// parameterised one derived again from its signature, and every signature built from the
// identifiers the declarations give its parts (a wrong class or generic identifier anywhere
// would make Windows answer E_NOINTERFACE, or call a handler it does not know).
#include "core/detect/media_capture_iids.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace parivex::winrt_ids {
namespace {

std::string rc(const char* name, const WinRtGuid& defaultInterface) {
  return std::string("rc(") + name + ";" + GuidText(defaultInterface) + ")";
}

std::string pinterface(const WinRtGuid& generic, const std::string& args) {
  return "pinterface(" + GuidText(generic) + ";" + args + ")";
}

TEST(MediaCaptureIids, EveryParameterizedIidIsTheOneItsSignatureDerives) {
  for (const ParameterizedInterface* p : kAllParameterized) {
    EXPECT_EQ(GuidText(ParameterizedIid(p->Signature)), GuidText(p->Iid)) << p->Name;
  }
}

TEST(MediaCaptureIids, SignaturesAreMadeOfTheDeclaredIdentifiers) {
  const std::string reader = rc("Windows.Media.Capture.Frames.MediaFrameReader", kMediaFrameReader);
  const std::string status = "enum(Windows.Media.Capture.Frames.MediaFrameReaderStartStatus;i4)";
  const std::string groups =
      pinterface(kVectorViewGeneric, rc("Windows.Media.Capture.Frames.MediaFrameSourceGroup", kMediaFrameSourceGroup));
  const struct {
    const ParameterizedInterface& declared;
    std::string expected;
  } cases[] = {
      {kAsyncOperationOfReader, pinterface(kAsyncOperationGeneric, reader)},
      {kCompletedHandlerOfReader, pinterface(kAsyncOperationCompletedHandlerGeneric, reader)},
      {kAsyncOperationOfStartStatus, pinterface(kAsyncOperationGeneric, status)},
      {kCompletedHandlerOfStartStatus, pinterface(kAsyncOperationCompletedHandlerGeneric, status)},
      {kVectorViewOfGroups, groups},
      {kAsyncOperationOfGroups, pinterface(kAsyncOperationGeneric, groups)},
      {kCompletedHandlerOfGroups, pinterface(kAsyncOperationCompletedHandlerGeneric, groups)},
      {kVectorViewOfSourceInfos,
       pinterface(kVectorViewGeneric, rc("Windows.Media.Capture.Frames.MediaFrameSourceInfo", kMediaFrameSourceInfo))},
      {kMapViewOfFrameSources,
       pinterface(kMapViewGeneric, "string;" + rc("Windows.Media.Capture.Frames.MediaFrameSource", kMediaFrameSource))},
      {kFrameArrivedHandler,
       pinterface(kTypedEventHandlerGeneric,
                  reader + ";" + rc("Windows.Media.Capture.Frames.MediaFrameArrivedEventArgs", kMediaFrameArrivedEventArgs))},
  };
  ASSERT_EQ(std::size(cases), std::size(kAllParameterized));
  for (const auto& c : cases) EXPECT_EQ(c.declared.Signature, c.expected) << c.declared.Name;
}

// Two declarations sharing an identifier would send one interface's calls to another's slots.
TEST(MediaCaptureIids, NoTwoInterfacesShareAnIdentifier) {
  const WinRtGuid all[] = {kAsyncInfo, kAsyncAction, kAsyncActionCompletedHandler, kClosable, kMemoryBuffer,
                           kMemoryBufferReference, kAgileObject, kMemoryBufferByteAccess, kMediaCapture,
                           kMediaCapture5, kMediaCaptureFailedEventArgs, kMediaCaptureFailedEventHandler,
                           kMediaCaptureInitializationSettings, kMediaCaptureInitializationSettings5,
                           kMediaFrameSourceGroupStatics, kMediaFrameSourceGroup, kMediaFrameSourceInfo,
                           kMediaFrameSource, kMediaFrameReader, kMediaFrameArrivedEventArgs, kMediaFrameReference,
                           kVideoMediaFrame, kDeviceInformation, kSoftwareBitmap, kSoftwareBitmapStatics,
                           kBitmapBuffer};
  std::set<std::string> seen;
  for (const WinRtGuid& g : all) EXPECT_TRUE(seen.insert(GuidText(g)).second) << GuidText(g);
  for (const ParameterizedInterface* p : kAllParameterized) EXPECT_TRUE(seen.insert(GuidText(p->Iid)).second) << p->Name;
}

}  // namespace
}  // namespace parivex::winrt_ids
