// One copy of the program per Windows session, and the signal by which a later copy asks the
// running one to open its preferences.
//
// Two named kernel objects in the session's own namespace ("Local\") carry this: a mutex whose
// existence marks the running copy (created, never waited on), and an auto-reset event that a
// later copy sets. Copies in other sessions have objects of their own and do not see these.
//
// Lifecycle: start-up calls Acquire first and keeps the guard for the whole run; a later copy
// calls SignalShowPreferences and ends. The running copy opens the request's event once and
// has its tray's loop wait on it (Tray::Watch) until the loop ends.
// Threads: each operation may be called from any thread.
#pragma once

#include <windows.h>

#include <functional>

#include "core/base/error.h"
#include "win32/base/unique_handle.h"

namespace parivex::win32 {

inline constexpr wchar_t kInstanceMutexName[] = L"Local\\ParivexSingleInstanceMutex";
inline constexpr wchar_t kShowPreferencesEventName[] = L"Local\\ParivexShowPreferencesEvent";

// The instance mutex, held for as long as the guard lives. A copy that found another one
// holds nothing: it is about to end, and a mutex kept open by it would make a third copy
// believe the first one still runs after it has ended.
class InstanceGuard {
 public:
  bool AnotherCopyRuns() const { return anotherCopyRuns_; }

 private:
  friend Result<InstanceGuard> Acquire();
  InstanceGuard(UniqueKernelHandle mutex, bool anotherCopyRuns)
      : mutex_(std::move(mutex)), anotherCopyRuns_(anotherCopyRuns) {}

  UniqueKernelHandle mutex_;
  bool anotherCopyRuns_;
};

// Creates the instance mutex. An error when it can be neither created nor found (for example
// access denied because a copy with other rights made it): the caller then runs as the only
// copy.
Result<InstanceGuard> Acquire();

// Asks the running copy to show its preferences. When no copy is watching for the request
// (none runs, or it has not reached its watcher yet) the request is dropped and this is no
// error.
//
// The running copy is first allowed to take the foreground (`allowForeground`, the system's
// AllowSetForegroundWindow, given that copy's process): Windows lets a process bring its window
// to the front only when it is the foreground process or was allowed by it, and the user's
// double click made this later copy the foreground one. Without that, the preferences would
// open behind the window the user was in.
Error SignalShowPreferences(const std::function<BOOL(DWORD process)>& allowForeground = AllowSetForegroundWindow);

// The running copy's process, found by its tray's hidden top-level window (class
// "ParivexTray"); 0 when no such window exists in this session.
DWORD RunningCopyProcess();

// The request's event, which a later copy sets; the running copy waits on it. It is
// auto-reset: requests that arrive while the last one is being answered, or several before the
// waiter wakes, come out as one.
Result<UniqueKernelHandle> OpenShowPreferencesRequest();

}  // namespace parivex::win32
