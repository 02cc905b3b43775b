#include "win32/capture/mf_api.h"

#include "win32/base/system_error.h"

namespace parivex::win32 {
namespace {

template <class F>
bool find(HMODULE module, const char* name, F& fn) {
  if (module != nullptr) fn = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
  return fn != nullptr;
}

MfApi load() {
  MfApi api;
  // Loaded for the process's life: the module handles are never freed.
  const HMODULE plat = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const HMODULE mf = LoadLibraryExW(L"mf.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  const HMODULE readwrite = LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (plat == nullptr) api.Missing = "mfplat.dll introuvable";
  else if (mf == nullptr) api.Missing = "mf.dll introuvable";
  else if (readwrite == nullptr) api.Missing = "mfreadwrite.dll introuvable";
  else if (!find(plat, "MFStartup", api.Startup) || !find(plat, "MFShutdown", api.Shutdown) ||
           !find(plat, "MFCreateAttributes", api.CreateAttributes) ||
           !find(plat, "MFCreateMediaType", api.CreateMediaType) ||
           !find(plat, "MFCreateSourceResolver", api.CreateSourceResolver) ||
           !find(plat, "MFScheduleWorkItem", api.ScheduleWorkItem) ||
           !find(plat, "MFCancelWorkItem", api.CancelWorkItem) ||
           !find(mf, "MFEnumDeviceSources", api.EnumDeviceSources) ||
           !find(readwrite, "MFCreateSourceReaderFromMediaSource", api.CreateReader)) {
    api.Missing = "fonction Media Foundation introuvable";
  }
  return api;
}

}  // namespace

const MfApi& MfApi::Get() {
  static const MfApi api = load();
  return api;
}

MfSession::MfSession() {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  uninitializeCom_ = SUCCEEDED(com);
  const MfApi& api = MfApi::Get();
  if (!api.Missing.empty()) {
    error_ = Error(api.Missing);
    return;
  }
  const HRESULT hr = api.Startup(MF_VERSION, MFSTARTUP_NOSOCKET);
  if (FAILED(hr)) {
    error_ = Error("MFStartup: " + HresultError(hr).Message());
    return;
  }
  started_ = true;
}

MfSession::~MfSession() {
  if (started_) MfApi::Get().Shutdown();
  if (uninitializeCom_) CoUninitialize();
}

}  // namespace parivex::win32
