// Starting the program when the user signs in, read and set through the registry.
//
// The program manages one way itself: the value "Parivex" in the current user's Run key,
// holding its executable's quoted path. It also recognises two ways set up outside it, which
// it never changes: the same value in the machine's Run key, and a scheduled task whose path
// is "\Quentarel\Parivex". Every key is opened in the registry's native 64-bit view and closed
// before the operation returns; the registry is the only record.
//
// Threads: any thread may call these (the preferences window's thread does); no state, no lock.
#pragma once

#include <windows.h>

#include <string>

#include "core/base/error.h"

namespace parivex::win32 {

inline constexpr wchar_t kRunKeyPath[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr wchar_t kRunValueName[] = L"Parivex";
inline constexpr wchar_t kTaskCachePath[] =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Schedule\\TaskCache\\Tasks";
inline constexpr wchar_t kScheduledTaskPath[] = L"\\Quentarel\\Parivex";

// Whether the program starts at login by any of the three ways.
bool IsLaunchAtLoginEnabled();

// Turns the per-user start on or off, unless the start is managed outside the program (the
// machine's value or the scheduled task), in which case nothing changes and this is no
// error. Turning it off when the user's value is absent returns the system's file-not-found
// error.
Error SetLaunchAtLogin(bool on);

// The same for the executable at `executable`: what SetLaunchAtLogin does with the path of
// the running one. When the path could not be read, turning the start on writes nothing and
// returns the error: a value naming no program would start nothing at the next login.
Error SetLaunchAtLogin(bool on, const Result<std::wstring>& executable);

// The full path of the running executable, long paths included.
Result<std::wstring> ExecutablePath();

// Whether one of the sub-keys of an open task-cache key (listed with KEY_ENUMERATE_SUB_KEYS)
// has the path of the program's task, exactly (the same letter case). False when the
// listing fails; a sub-key that cannot be opened or read is passed over.
bool taskKeyContainsParivex(HKEY tasks);

}  // namespace parivex::win32
