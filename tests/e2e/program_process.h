// A Windows program as a user runs it, started by a test in a process of its own: optionally
// with its own settings, log, statistics and temporary folders (a Sandbox), so that a scenario
// begins from files it chose and leaves its own behind for the checks; and the probes a test
// judges it by (its windows, its tray icon).
//
// Lifecycle: a Sandbox per scenario (its folders emptied when made); any number of
// ProgramProcess started in it or in the user's own folders; a process still running when its
// object goes is ended, so that a failed check never leaves a copy behind for the next
// scenario. One thread: the test's.
#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace parivex::e2e {

namespace fs = std::filesystem;

// A path as a Windows program takes it: the build gives Unix paths, which Wine shows on Z:.
inline std::wstring WindowsPath(const fs::path& path) {
  std::wstring text = path.wstring();
  for (wchar_t& c : text) {
    if (c == L'/') c = L'\\';
  }
  if (!text.empty() && text[0] == L'\\') text = L"Z:" + text;
  return text;
}

inline std::optional<std::string> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline std::vector<std::string> ReadLines(const fs::path& path) {
  std::vector<std::string> lines;
  std::istringstream in(ReadBytes(path).value_or(""));
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// One scenario's folders: APPDATA, LOCALAPPDATA and TEMP under `root`.
class Sandbox {
 public:
  explicit Sandbox(fs::path root) : root_(std::move(root)) {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    for (const char* sub : {"appdata", "localappdata", "temp"}) fs::create_directories(root_ / sub);
  }
  fs::path Root() const { return root_; }
  fs::path AppData() const { return root_ / "appdata"; }
  fs::path LocalAppData() const { return root_ / "localappdata"; }
  fs::path Temp() const { return root_ / "temp"; }
  fs::path ConfigFile() const { return AppData() / "Parivex" / "config.toml"; }
  fs::path LogFile() const { return LocalAppData() / "Parivex" / "parivex.log"; }
  fs::path StatsFile() const { return LocalAppData() / "Parivex" / "stats.json"; }
  std::vector<std::string> LogLines() const { return ReadLines(LogFile()); }

  bool LogHas(const std::string& text) const {
    for (const std::string& line : LogLines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  fs::path root_;
};

class ProgramProcess {
 public:
  // Starts `exe` (a Windows path) with `arguments`. The process inherits this one's
  // environment, but for the four folders, which point into the sandbox when there is one.
  ProgramProcess(const std::wstring& exe, const std::wstring& arguments, const Sandbox* sandbox = nullptr) {
    std::wstring command = L"\"" + exe + L"\"";
    if (!arguments.empty()) command += L" " + arguments;
    std::wstring environment = sandbox ? environmentFor(*sandbox) : std::wstring();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_UNICODE_ENVIRONMENT,
                        sandbox ? environment.data() : nullptr, nullptr, &startup, &info)) {
      startError_ = GetLastError();
      return;
    }
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
    CloseHandle(info.hThread);
  }
  // Takes on a process that something else started (an installer starting the program), for
  // the same probes and waits.
  explicit ProgramProcess(DWORD pid)
      : process_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE, pid)),
        pid_(pid) {
    if (!process_) startError_ = GetLastError();
  }
  ProgramProcess(const ProgramProcess&) = delete;
  ProgramProcess& operator=(const ProgramProcess&) = delete;
  ~ProgramProcess() {
    if (!process_) return;
    if (WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 99);
      WaitForSingleObject(process_, 30'000);
    }
    CloseHandle(process_);
  }

  bool Started() const { return process_ != nullptr; }
  DWORD StartError() const { return startError_; }
  DWORD Pid() const { return pid_; }
  bool Running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

  // The exit status once the process has ended within `limit`; nothing if it still runs.
  std::optional<DWORD> WaitExit(std::chrono::milliseconds limit = std::chrono::seconds(60)) const {
    if (!process_ || WaitForSingleObject(process_, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return status;
  }

  // Checks `done` every 50 ms, waiting on the process meanwhile, until it holds (true), the
  // process ends or the limit passes (false). For what nothing signals across processes: a
  // log line, a file, a window.
  bool Until(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) const {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;) {
      if (done()) return true;
      if (std::chrono::steady_clock::now() > end) return false;
      if (!process_ || WaitForSingleObject(process_, 50) != WAIT_TIMEOUT) return done();
    }
  }

  // This process's top-level window of the class and title given (null: any), among its
  // visible ones only when asked; null when it has none.
  HWND Window(const wchar_t* className, const wchar_t* title = nullptr, bool visibleOnly = false) const {
    struct Search {
      DWORD pid;
      const wchar_t* className;
      const wchar_t* title;
      bool visibleOnly;
      HWND found;
    } search{pid_, className, title, visibleOnly, nullptr};
    EnumWindows(
        [](HWND hwnd, LPARAM param) -> BOOL {
          auto& s = *reinterpret_cast<Search*>(param);
          DWORD owner = 0;
          GetWindowThreadProcessId(hwnd, &owner);
          if (owner != s.pid || (s.visibleOnly && !IsWindowVisible(hwnd))) return TRUE;
          wchar_t text[256] = {};
          if (s.className) {
            GetClassNameW(hwnd, text, 256);
            if (std::wstring(text) != s.className) return TRUE;
          }
          if (s.title) {
            GetWindowTextW(hwnd, text, 256);
            if (std::wstring(text) != s.title) return TRUE;
          }
          s.found = hwnd;
          return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  bool WindowVisible(const wchar_t* className, const wchar_t* title = nullptr) const {
    return Window(className, title, true) != nullptr;
  }

 private:
  static std::wstring environmentFor(const Sandbox& sandbox) {
    // Sorted without regard to case, as Windows keeps an environment block.
    struct NoCase {
      bool operator()(const std::wstring& a, const std::wstring& b) const {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
      }
    };
    std::map<std::wstring, std::wstring, NoCase> vars;
    if (wchar_t* block = GetEnvironmentStringsW()) {
      for (const wchar_t* p = block; *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        const std::size_t eq = entry.find(L'=', 1);  // "=C:=C:\…" entries start with '='
        if (eq == std::wstring::npos) continue;
        vars[entry.substr(0, eq)] = entry.substr(eq + 1);
      }
      FreeEnvironmentStringsW(block);
    }
    vars[L"APPDATA"] = WindowsPath(sandbox.AppData());
    vars[L"LOCALAPPDATA"] = WindowsPath(sandbox.LocalAppData());
    vars[L"TEMP"] = WindowsPath(sandbox.Temp());
    vars[L"TMP"] = WindowsPath(sandbox.Temp());
    std::wstring out;
    for (const auto& [name, value] : vars) out += name + L"=" + value + L'\0';
    out += L'\0';
    return out;
  }

  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  DWORD startError_ = 0;
};

// Whether the shell holds the program's icon (identifier 1 on its tray window): modifying an
// icon that is not there fails.
inline bool IconPresent(HWND tray) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = tray;
  data.uID = 1;
  return tray && Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// Waits until the program's tray icon is up: start-up is then over.
inline bool TrayUp(const ProgramProcess& program) {
  return program.Until([&] { return IconPresent(program.Window(L"ParivexTray")); });
}

}  // namespace parivex::e2e
