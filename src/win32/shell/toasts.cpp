#include "win32/shell/toasts.h"

#include <roapi.h>

#include "core/base/files.h"
#include "core/base/log.h"
#include "core/icons/icons.h"
#include "win32/base/registry.h"
#include "win32/base/system_error.h"
#include "win32/base/unique_handle.h"
#include "win32/base/wide.h"
#include "win32/base/winrt.h"
#include "win32/shell/toast_abi.h"

namespace parivex::win32 {
namespace {

// Plays the sound at the volume of the system's sounds (the mixer's "System Sounds"), like
// Windows' own alerts. Missing from mingw-w64's mmsystem.h.
constexpr DWORD kSndSystem = 0x00200000;

Error stepError(const char* step, HRESULT hr) { return HresultError(hr).Wrap(step); }

ResultCode resultCode(HRESULT hr) {
  // The system's words only for a failure: success needs none.
  return ResultCode{static_cast<std::uint32_t>(hr), FAILED(hr) ? HresultText(hr) : std::string()};
}

Error setExpandString(HKEY key, const wchar_t* name, const std::wstring& text) {
  const LSTATUS status =
      RegSetValueExW(key, name, 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                     static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  return status == ERROR_SUCCESS ? Error() : SystemError(static_cast<DWORD>(status));
}

// Gives the identifier a name and an icon in the notification center; without a registration
// Windows drops the toasts of an unpackaged program.
Error registerAppUserModelId(const std::filesystem::path& iconPath) {
  HKEY raw = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, kAppUserModelIdKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_SET_VALUE, nullptr, &raw, nullptr);
  if (status != ERROR_SUCCESS) return SystemError(static_cast<DWORD>(status));
  UniqueKey key(raw);
  if (Error e = setExpandString(key.Get(), L"DisplayName", L"Parivex")) return e;
  if (iconPath.empty()) return Error();
  return setExpandString(key.Get(), L"IconUri", iconPath.wstring());
}

// The program's own folder under the user's local application data, where the log and the
// statistics live too: nothing purges it while the program runs (Storage Sense may empty the
// temporary folder), and the uninstaller removes it with the data.
std::filesystem::path iconFolder() { return EnvPath("LOCALAPPDATA") / L"Parivex"; }

}  // namespace

std::unique_ptr<ToastNotifier> NewToast() {
  const std::filesystem::path folder = iconFolder();
  const std::filesystem::path iconPath = folder / L"parivex_icon.png";
  Result<std::vector<std::uint8_t>> png = ToastIconPng();
  std::error_code made;
  std::filesystem::create_directories(folder, made);
  if (!png) {
    Log("notify: toast icon: " + png.Err().Message());
  } else if (Error e = WriteFileAtomically(
                 iconPath, std::string_view(reinterpret_cast<const char*>(png->data()), png->size()))) {
    Log("notify: toast icon: " + PathText(iconPath) + ": " + e.Message());
  }
  if (Error e = registerAppUserModelId(iconPath)) Log("notify: toast identifier: " + e.Message());
  return std::make_unique<ToastNotifier>(iconPath);
}

void ToastNotifier::NotifyAlert() { notify(AlertToast(PathText(iconPath_))); }

void ToastNotifier::NotifyCameraUnavailable(CameraProblem problem) {
  notify(CameraUnavailableToast(problem, PathText(iconPath_)));
}

void ToastNotifier::NotifyPaused() { notify(PausedToast(PathText(iconPath_))); }

void ToastNotifier::PlayAlertSound() {
  // SND_NODEFAULT: a user who silenced the Exclamation sound in the sound scheme hears nothing,
  // rather than the default beep in its place.
  if (!PlaySoundW(L"SystemExclamation", nullptr, SND_ALIAS | SND_ASYNC | SND_NODEFAULT | kSndSystem)) {
    logOnce("sound", "notify: alert sound: PlaySoundW could not play SystemExclamation");
  }
}

void ToastNotifier::notify(const ToastContent& toast) {
  try {
    if (Error e = Show(toast)) logOnce(e.Message(), "notify: toast: " + e.Message());
  } catch (const std::exception& e) {
    logOnce("exception", std::string("notify: toast: ") + e.what());
  }
}

void ToastNotifier::logOnce(const std::string& kind, const std::string& line) {
  {
    std::lock_guard lock(logged_mu_);
    if (!logged_.insert(kind).second) return;
  }
  Log(line);
}

std::optional<ToastFacts::Outcome> ToastNotifier::LastOutcome() const {
  std::lock_guard lock(lastMu_);
  return last_;
}

Error ToastNotifier::outcome(const char* failedStep, HRESULT hr) {
  {
    std::lock_guard lock(lastMu_);
    last_ = ToastFacts::Outcome{failedStep, resultCode(hr)};
  }
  return FAILED(hr) ? stepError(failedStep, hr) : Error();
}

Error ToastNotifier::Show(const ToastContent& toast) {
  RuntimeScope runtime;
  if (!runtime.Usable()) return outcome("RoInitialize", runtime.Status());

  const HString managerClass(L"Windows.UI.Notifications.ToastNotificationManager");
  const HString toastClass(L"Windows.UI.Notifications.ToastNotification");
  const HString xmlClass(L"Windows.Data.Xml.Dom.XmlDocument");
  const HString appId(kAppUserModelId);
  const HString xml(Widen(ToastXml(toast)));
  for (const HString* s : {&managerClass, &toastClass, &xmlClass, &appId, &xml}) {
    if (FAILED(s->Status())) return outcome("WindowsCreateString", s->Status());
  }

  abi::Ref<abi::ToastNotificationManagerStatics> manager;
  HRESULT hr = RoGetActivationFactory(managerClass.Get(), abi::kIidToastNotificationManagerStatics, manager.PutVoid());
  if (FAILED(hr)) return outcome("ToastNotificationManager", hr);
  abi::Ref<abi::ToastNotifier> notifier;
  hr = manager->lpVtbl->CreateToastNotifierWithId(manager.Get(), appId.Get(), notifier.Put());
  if (FAILED(hr)) return outcome("CreateToastNotifierWithId", hr);

  abi::Ref<abi::Inspectable> document;
  hr = RoActivateInstance(xmlClass.Get(), reinterpret_cast<IInspectable**>(document.Put()));
  if (FAILED(hr)) return outcome("XmlDocument", hr);
  abi::Ref<abi::XmlDocumentIO> documentIO;
  hr = document->lpVtbl->QueryInterface(document.Get(), abi::kIidXmlDocumentIO, documentIO.PutVoid());
  if (FAILED(hr)) return outcome("IXmlDocumentIO", hr);
  hr = documentIO->lpVtbl->LoadXml(documentIO.Get(), xml.Get());
  if (FAILED(hr)) return outcome("LoadXml", hr);
  abi::Ref<abi::XmlDocument> content;
  hr = document->lpVtbl->QueryInterface(document.Get(), abi::kIidXmlDocument, content.PutVoid());
  if (FAILED(hr)) return outcome("IXmlDocument", hr);

  abi::Ref<abi::ToastNotificationFactory> factory;
  hr = RoGetActivationFactory(toastClass.Get(), abi::kIidToastNotificationFactory, factory.PutVoid());
  if (FAILED(hr)) return outcome("ToastNotification", hr);
  abi::Ref<abi::ToastNotification> notification;
  hr = factory->lpVtbl->CreateToastNotification(factory.Get(), content.Get(), notification.Put());
  if (FAILED(hr)) return outcome("CreateToastNotification", hr);

  hr = notifier->lpVtbl->Show(notifier.Get(), notification.Get());
  if (FAILED(hr)) return outcome("Show", hr);
  return outcome("", hr);
}

}  // namespace parivex::win32

namespace parivex::win32 {

ToastFacts ReadToastFacts(const ToastNotifier* notifier) {
  ToastFacts facts;
  if (UniqueKey key = OpenRegistryKey(HKEY_CURRENT_USER, kAppUserModelIdKey, KEY_QUERY_VALUE)) {
    facts.Registered = true;
    facts.DisplayName = Narrow(ReadRegistryString(key.Get(), L"DisplayName").value_or(L""));
    facts.IconUri = Narrow(ReadRegistryString(key.Get(), L"IconUri").value_or(L""));
    std::error_code ignored;
    facts.IconExists = !facts.IconUri.empty() && std::filesystem::exists(PathFromUtf8(facts.IconUri), ignored);
  }
  if (notifier != nullptr) facts.Last = notifier->LastOutcome();

  RuntimeScope runtime;
  if (!runtime.Usable()) {
    facts.Platform = resultCode(runtime.Status());
    facts.SettingResult = facts.Platform;
    return facts;
  }
  const HString managerClass(L"Windows.UI.Notifications.ToastNotificationManager");
  const HString appId(kAppUserModelId);
  abi::Ref<abi::ToastNotificationManagerStatics> manager;
  HRESULT hr = FAILED(managerClass.Status()) ? managerClass.Status()
               : RoGetActivationFactory(managerClass.Get(), abi::kIidToastNotificationManagerStatics, manager.PutVoid());
  facts.Platform = resultCode(hr);
  facts.SettingResult = facts.Platform;
  if (FAILED(hr)) return facts;
  // The user's or the policy's word on the program's toasts, which Windows keeps per
  // identifier: asking raises no toast.
  abi::Ref<abi::ToastNotifier> toastNotifier;
  hr = FAILED(appId.Status()) ? appId.Status()
                              : manager->lpVtbl->CreateToastNotifierWithId(manager.Get(), appId.Get(), toastNotifier.Put());
  INT32 setting = 0;
  if (SUCCEEDED(hr)) hr = toastNotifier->lpVtbl->get_Setting(toastNotifier.Get(), &setting);
  facts.SettingResult = resultCode(hr);
  if (SUCCEEDED(hr)) facts.Setting = setting;
  return facts;
}

}  // namespace parivex::win32
