#include "win32/capture/media_frame_sources.h"

#include <optional>

#include "win32/base/system_error.h"
#include "win32/base/wide.h"
#include "win32/capture/winrt_async.h"

namespace parivex::win32 {
namespace {

using abi::Inspectable;
using abi::Ref;

Error failed(const char* step, HRESULT hr) { return Error(std::string(step) + " : " + HresultCodeText(hr)); }

struct ColourSource {
  std::wstring Id;
  std::string Link;
  bool Record = false;
};

// The group's colour video source of record type, else of preview type; none when it has none.
std::optional<ColourSource> colourSourceOf(mcabi::MediaFrameSourceGroup* group) {
  Ref<mcabi::VectorView> infos;
  UINT32 count = 0;
  if (FAILED(group->lpVtbl->get_SourceInfos(group, infos.Put())) || FAILED(infos->lpVtbl->get_Size(infos.Get(), &count))) {
    return std::nullopt;
  }
  std::optional<ColourSource> best;
  for (UINT32 i = 0; i < count; ++i) {
    Ref<mcabi::MediaFrameSourceInfo> info;
    if (FAILED(infos->lpVtbl->GetAt(infos.Get(), i, info.PutVoid()))) continue;
    INT32 kind = 0, stream = 0;
    if (FAILED(info->lpVtbl->get_SourceKind(info.Get(), &kind)) || kind != mcabi::kSourceColor) continue;
    if (FAILED(info->lpVtbl->get_MediaStreamType(info.Get(), &stream))) continue;
    if (stream != mcabi::kVideoRecord && stream != mcabi::kVideoPreview) continue;
    if (best && (best->Record || stream != mcabi::kVideoRecord)) continue;
    ColourSource source;
    source.Record = stream == mcabi::kVideoRecord;
    ReceivedString id;
    if (FAILED(info->lpVtbl->get_Id(info.Get(), id.Put()))) continue;
    source.Id = id.Text();
    Ref<mcabi::DeviceInformation> device;
    ReceivedString link;
    if (SUCCEEDED(info->lpVtbl->get_DeviceInformation(info.Get(), device.Put())) && device &&
        SUCCEEDED(device->lpVtbl->get_Id(device.Get(), link.Put()))) {
      source.Link = Narrow(link.Text());
    }
    best = std::move(source);
  }
  return best;
}

}  // namespace

Result<std::vector<FrameSourceCandidate>> FindFrameSources(HANDLE stop, DWORD timeoutMs) {
  const HString groupClass(mcabi::kFrameSourceGroupClass);
  if (FAILED(groupClass.Status())) return failed("WindowsCreateString", groupClass.Status());
  Ref<mcabi::MediaFrameSourceGroupStatics> statics;
  HRESULT hr = RoGetActivationFactory(groupClass.Get(), mcabi::kIidMediaFrameSourceGroupStatics, statics.PutVoid());
  if (FAILED(hr)) return failed("MediaFrameSourceGroup", hr);
  Ref<mcabi::AsyncOperation> finding;
  hr = statics->lpVtbl->FindAllAsync(statics.Get(), finding.Put());
  if (FAILED(hr)) return failed("FindAllAsync", hr);
  const AsyncOutcome found = AwaitAsync(finding.Get(), mcabi::kIidCompletedHandlerOfGroups, stop, timeoutMs);
  if (!found.Ok()) return Error("FindAllAsync : " + found.Text(timeoutMs));
  Ref<mcabi::VectorView> groups;
  hr = finding->lpVtbl->GetResults(finding.Get(), groups.PutVoid());
  if (FAILED(hr) || !groups) return failed("FindAllAsync", FAILED(hr) ? hr : E_POINTER);
  UINT32 count = 0;
  hr = groups->lpVtbl->get_Size(groups.Get(), &count);
  if (FAILED(hr)) return failed("IVectorView.Size", hr);
  std::vector<FrameSourceCandidate> cameras;
  for (UINT32 i = 0; i < count; ++i) {
    FrameSourceCandidate camera;
    if (FAILED(groups->lpVtbl->GetAt(groups.Get(), i, camera.Group.PutVoid())) || !camera.Group) continue;
    std::optional<ColourSource> colour = colourSourceOf(camera.Group.Get());
    if (!colour) continue;  // an IR or depth sensor of its own: not a camera to watch with
    camera.SourceId = std::move(colour->Id);
    camera.Link = std::move(colour->Link);
    ReceivedString name;
    if (SUCCEEDED(camera.Group->lpVtbl->get_DisplayName(camera.Group.Get(), name.Put()))) camera.Name = Narrow(name.Text());
    cameras.push_back(std::move(camera));
  }
  return cameras;
}

}  // namespace parivex::win32
