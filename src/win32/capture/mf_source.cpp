#include "win32/capture/mf_source.h"

#include <mfapi.h>

#include "core/detect/camera_problem.h"
#include "win32/capture/camera_pick.h"
#include "win32/capture/mf_api.h"
#include "win32/base/system_error.h"
#include "win32/base/wide.h"

namespace parivex::win32 {
namespace {

using Microsoft::WRL::ComPtr;

std::string pathText(const std::filesystem::path& path) { return Narrow(path.wstring()); }

std::string stringAttribute(IMFActivate* device, const GUID& key) {
  wchar_t* text = nullptr;
  UINT32 length = 0;
  if (FAILED(device->GetAllocatedString(key, &text, &length))) return {};
  std::string narrow = Narrow(std::wstring_view(text, length));
  CoTaskMemFree(text);
  return narrow;
}

CameraError openCamera(const CameraTarget& target, ComPtr<IMFMediaSource>& source) {
  MfDeviceList devices;
  if (Error err = devices.Enumerate()) return err;
  const std::optional<std::size_t> index = PickCameraLogged(devices.Links(), target.Id, target.Device);
  if (!index) return Error("Media Foundation liste 0 caméras");
  IMFActivate* camera = devices.At(static_cast<int>(*index));
  (void)camera->SetUINT32(kFrameServerShareMode, 1);  // see mf_source.h
  const HRESULT hr = camera->ActivateObject(IID_PPV_ARGS(&source));
  if (FAILED(hr)) return CameraError(Error("ActivateObject: " + HresultError(hr).Message()), CameraProblemOf(static_cast<std::uint32_t>(hr)));
  return {};
}

CameraError openFile(const VideoFile& file, ComPtr<IMFMediaSource>& source) {
  ComPtr<IMFSourceResolver> resolver;
  HRESULT hr = MfApi::Get().CreateSourceResolver(&resolver);
  if (FAILED(hr)) return Error("MFCreateSourceResolver: " + HresultError(hr).Message());
  MF_OBJECT_TYPE type = MF_OBJECT_INVALID;
  ComPtr<IUnknown> object;
  hr = resolver->CreateObjectFromURL(file.Path.c_str(), MF_RESOLUTION_MEDIASOURCE | MF_RESOLUTION_READ, nullptr,
                                     &type, &object);
  if (FAILED(hr)) return Error("CreateObjectFromURL: " + HresultError(hr).Message());
  hr = object.As(&source);
  if (FAILED(hr)) return Error("pas une source de médias: " + HresultError(hr).Message());
  return {};
}

}  // namespace

std::string MfOrigin::Describe() const {
  if (IsFile()) return "camera (" + Name() + ")";
  return "camera " + std::to_string(std::get<CameraTarget>(what_).Device);
}

std::string MfOrigin::Name() const {
  if (const auto* file = std::get_if<VideoFile>(&what_)) return "fichier vidéo " + pathText(file->Path);
  return "caméra " + std::to_string(std::get<CameraTarget>(what_).Device);
}

CameraError MfOrigin::Failed(const std::string& why, HRESULT hr) const {
  const CameraProblem problem = CameraProblemOf(static_cast<std::uint32_t>(hr));
  if (const auto* file = std::get_if<VideoFile>(&what_)) {
    return CameraError(Error("camera: fichier vidéo " + pathText(file->Path) + ": " + why), problem);
  }
  return CameraError(
      Error("camera " + std::to_string(std::get<CameraTarget>(what_).Device) + ": " + why + " (caméra non disponible)"),
      problem);
}

CameraError MfOrigin::Open(ComPtr<IMFMediaSource>& source) const {
  const CameraError err = std::holds_alternative<VideoFile>(what_) ? openFile(std::get<VideoFile>(what_), source)
                                                                  : openCamera(std::get<CameraTarget>(what_), source);
  if (!err) return err;
  return CameraError(Failed(err.Message()), err.Problem());
}

MfDeviceList::~MfDeviceList() {
  for (UINT32 i = 0; i < count_; ++i) {
    if (devices_[i] != nullptr) devices_[i]->Release();
  }
  CoTaskMemFree(devices_);
}

std::string MfDeviceList::Link(int i) const {
  return stringAttribute(devices_[i], MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_SYMBOLIC_LINK);
}

std::string MfFriendlyName(IMFActivate* device) { return stringAttribute(device, MF_DEVSOURCE_ATTRIBUTE_FRIENDLY_NAME); }

std::string MfDeviceList::Name(int i) const { return MfFriendlyName(devices_[i]); }

std::vector<std::string> MfDeviceList::Links() const {
  std::vector<std::string> links;
  for (int i = 0; i < Count(); ++i) links.push_back(Link(i));
  return links;
}

Error MfDeviceList::Enumerate() {
  const MfApi& api = MfApi::Get();
  ComPtr<IMFAttributes> attributes;
  HRESULT hr = api.CreateAttributes(&attributes, 1);
  if (SUCCEEDED(hr)) {
    hr = attributes->SetGUID(MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE, MF_DEVSOURCE_ATTRIBUTE_SOURCE_TYPE_VIDCAP_GUID);
  }
  if (SUCCEEDED(hr)) hr = api.EnumDeviceSources(attributes.Get(), &devices_, &count_);
  if (FAILED(hr)) return Error("MFEnumDeviceSources: " + HresultError(hr).Message());
  return Error();
}

}  // namespace parivex::win32
