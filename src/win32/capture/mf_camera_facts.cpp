#include "win32/capture/mf_camera_facts.h"

#include <mfapi.h>
#include <mferror.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include "core/detect/camera_problem.h"
#include "win32/base/system_error.h"
#include "win32/capture/mf_api.h"
#include "win32/capture/mf_media_type.h"

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;

}  // namespace

CameraFacts ReadMfCameraFactsOf(IMFActivate* device, int index, int width, int height, int fps) {
  CameraFacts facts;
  facts.Index = index;
  facts.Name = MfFriendlyName(device);
  (void)device->SetUINT32(kFrameServerShareMode, 1);
  ComPtr<IMFMediaSource> source;
  const HRESULT hr = device->ActivateObject(IID_PPV_ARGS(&source));
  if (FAILED(hr)) {
    facts.Problem = CameraProblemOf(static_cast<std::uint32_t>(hr));
    facts.Failure = "ActivateObject: " + HresultError(hr).Message();
    return facts;
  }
  const CameraError listed = NativeTypesOf(source.Get(), facts.Modes);
  // The camera is let go at once, its driver's handle with it.
  source->Shutdown();
  source.Reset();
  device->ShutdownObject();
  if (listed) {
    facts.Problem = listed.Problem();
    facts.Failure = listed.Message();
    return facts;
  }
  facts.Chosen = ChooseNativeType(facts.Modes, width, height, fps);
  return facts;
}

std::vector<CameraFacts> ReadMfCameraFacts(const MfDeviceList& devices, int width, int height, int fps) {
  std::vector<CameraFacts> cameras;
  for (int i = 0; i < devices.Count(); ++i) {
    cameras.push_back(ReadMfCameraFactsOf(devices.At(i), i, width, height, fps));
    cameras.back().Id = devices.Link(i);
  }
  return cameras;
}

CameraError NativeTypesOf(IMFMediaSource* source, std::vector<OfferedType>& modes) {
  const auto failed = [](const char* step, HRESULT hr) {
    return CameraError(Error(std::string(step) + ": " + HresultError(hr).Message()),
                       CameraProblemOf(static_cast<std::uint32_t>(hr)));
  };
  ComPtr<IMFAttributes> attributes;
  HRESULT hr = MfApi::Get().CreateAttributes(&attributes, 1);
  // The reader must not shut the source down when it goes: the caller owns the source.
  if (SUCCEEDED(hr)) hr = attributes->SetUINT32(MF_SOURCE_READER_DISCONNECT_MEDIASOURCE_ON_SHUTDOWN, TRUE);
  ComPtr<IMFSourceReader> reader;
  if (SUCCEEDED(hr)) hr = MfApi::Get().CreateReader(source, attributes.Get(), &reader);
  if (FAILED(hr)) return failed("MFCreateSourceReaderFromMediaSource", hr);
  modes.clear();
  for (DWORD i = 0;; ++i) {
    ComPtr<IMFMediaType> type;
    hr = reader->GetNativeMediaType(kVideoStream, i, &type);
    if (hr == MF_E_NO_MORE_TYPES) break;
    if (FAILED(hr)) {
      if (i == 0) return failed("GetNativeMediaType", hr);
      break;
    }
    modes.push_back(DescribeType(type.Get()));
  }
  return {};
}

}  // namespace parivex::win32
