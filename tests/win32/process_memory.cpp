// parivex_process_memory.exe NAME: one line for each running process whose image is NAME
// (parivex-replay.exe), as Windows counts it, for scripts/soak:
//
//   PID WORKING_SET_KB PRIVATE_KB THREADS HANDLES
//
// The working set and the private bytes come from GetProcessMemoryInfo (PrivateUsage, or
// PagefileUsage where that is 0: Wine 8.0 leaves PrivateUsage at 0 and gives the process's
// anonymous memory as PagefileUsage, which on Windows is the same commit charge), the threads
// from a Toolhelp snapshot, the handles from GetProcessHandleCount or, where that says 0
// (Wine), the system's handle list. A value that cannot be read is printed as -1. Exits with 1
// when no process has that name.
#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

#include <cstdio>
#include <cwchar>
#include <map>
#include <vector>

namespace {

// Every process's handles at once, from the system's handle list.
std::map<DWORD, long> handlesByProcess() {
  std::map<DWORD, long> counts;
  using Query = LONG(WINAPI*)(int, void*, ULONG, ULONG*);
  const auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return counts;
  constexpr LONG kLengthMismatch = static_cast<LONG>(0xC0000004);
  constexpr int kSystemHandleInformation = 16;
  std::vector<unsigned char> buffer(1 << 16);
  LONG status;
  ULONG needed = 0;
  while ((status = query(kSystemHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed)) ==
         kLengthMismatch) {
    buffer.resize(buffer.size() * 2);
  }
  if (status < 0) return counts;
  const auto* info = reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
  for (ULONG i = 0; i < info->Count; ++i) ++counts[info->Handle[i].OwnerPid];
  return counts;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    std::printf("usage: parivex_process_memory NAME.exe\n");
    return 2;
  }
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return 1;
  std::map<DWORD, long> systemHandles;
  bool systemHandlesRead = false;
  int found = 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, argv[1]) != 0) continue;
    ++found;
    long long workingKb = -1, privateKb = -1;
    long handles = -1;
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, entry.th32ProcessID);
    if (process == nullptr) process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID);
    if (process != nullptr) {
      PROCESS_MEMORY_COUNTERS_EX counters{};
      counters.cb = sizeof counters;
      if (GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters)) {
        workingKb = static_cast<long long>(counters.WorkingSetSize / 1024);
        const SIZE_T privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
        privateKb = static_cast<long long>(privateBytes / 1024);
      }
      DWORD n = 0;
      if (GetProcessHandleCount(process, &n) && n > 0) handles = static_cast<long>(n);
      CloseHandle(process);
    }
    if (handles <= 0) {
      if (!systemHandlesRead) systemHandles = handlesByProcess();
      systemHandlesRead = true;
      const auto it = systemHandles.find(entry.th32ProcessID);
      if (it != systemHandles.end()) handles = it->second;
    }
    std::printf("%lu %lld %lld %lu %ld\n", entry.th32ProcessID, workingKb, privateKb, entry.cntThreads, handles);
  }
  CloseHandle(snapshot);
  return found > 0 ? 0 : 1;
}
