#include "win32/shell/single_instance.h"

#include "win32/base/system_error.h"
#include "win32/shell/tray.h"

namespace parivex::win32 {

Result<InstanceGuard> Acquire() {
  SetLastError(ERROR_SUCCESS);
  UniqueKernelHandle mutex(CreateMutexW(nullptr, FALSE, kInstanceMutexName));
  // Read at once: anything called in between may overwrite the last error.
  const DWORD error = GetLastError();
  if (error == ERROR_ALREADY_EXISTS) return InstanceGuard(UniqueKernelHandle(), true);
  if (!mutex) return SystemError(error);
  return InstanceGuard(std::move(mutex), false);
}

DWORD RunningCopyProcess() {
  const HWND tray = FindWindowW(Tray::kWindowClass, nullptr);
  DWORD process = 0;
  if (tray != nullptr) GetWindowThreadProcessId(tray, &process);
  return process;
}

Error SignalShowPreferences(const std::function<BOOL(DWORD process)>& allowForeground) {
  UniqueKernelHandle event(OpenEventW(EVENT_MODIFY_STATE, FALSE, kShowPreferencesEventName));
  if (!event) return Error();  // nobody is watching: the request is dropped
  // Before the signal: the running copy may bring its window up as soon as it is set. A failure
  // (this copy lost the foreground meanwhile) only leaves the window behind others.
  if (const DWORD running = RunningCopyProcess(); running != 0 && allowForeground) allowForeground(running);
  if (!SetEvent(event.Get())) return LastError();
  return Error();
}

Result<UniqueKernelHandle> OpenShowPreferencesRequest() {
  // An event left by an earlier opening in this copy is used as it is.
  UniqueKernelHandle request(CreateEventW(nullptr, FALSE, FALSE, kShowPreferencesEventName));
  if (!request) return LastError();
  return request;
}

}  // namespace parivex::win32
