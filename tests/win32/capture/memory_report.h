// The own-memory report of the capture's memory tools (parivex_mf_minimal_reader.exe,
// parivex_mf_capture_probe.exe): one line per period (a minute, or a second for a smoke run)
// with what was read so far, the working set and the private bytes (GetProcessMemoryInfo) and,
// when asked, a census of the process's heaps (the blocks in use and their bytes); at the end
// the growth per hour after the settling periods and the block sizes whose count grew most.
// The census tells what is kept by size, whoever keeps it: two programs that keep the same
// blocks per sample keep the same things.
//
// Threads: one thread (the tool's main thread).
#pragma once

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace parivex::win32::testing {

class MemoryReport {
 public:
  // `periods` lines to come, each `periodName` ("minute", "second") long; `counted` names what
  // the second column counts ("samples", "frames").
  MemoryReport(int periods, const char* periodName, double periodHours, const char* counted, bool heaps)
      : periods_(periods), settle_(periods > 5 ? 5 : 1), periodName_(periodName), periodHours_(periodHours),
        heaps_(heaps) {
    std::printf("%-8s %10s %14s %14s%s\n", periodName, counted, "working_kB", "private_kB",
                heaps ? "    heap_blocks   heap_kB" : "");
  }

  // The line of `period` (0 before the first); after the last, the growth.
  void Line(int period, long long count) {
    const Reading now = read();
    std::printf("%-8d %10lld %14.0f %14.0f", period, count, now.workingSetKb, now.privateKb);
    if (heaps_) std::printf(" %14lld %9.0f", now.blocks, static_cast<double>(now.bytes) / 1024.0);
    std::printf("\n");
    if (period == settle_) {
      settled_ = now;
      settledCount_ = count;
    }
    if (period != periods_ || periods_ <= settle_) return;
    const double hours = (periods_ - settle_) * periodHours_;
    std::printf("growth after %s %d: working set %+.0f kB/h, private %+.0f kB/h", periodName_, settle_,
                (now.workingSetKb - settled_.workingSetKb) / hours, (now.privateKb - settled_.privateKb) / hours);
    if (heaps_) {
      std::printf(", heaps %+.0f kB/h\n", static_cast<double>(now.bytes - settled_.bytes) / 1024.0 / hours);
      printGrowingSizes(now, count - settledCount_);
    } else {
      std::printf("\n");
    }
  }

 private:
  struct Reading {
    double workingSetKb = 0;
    double privateKb = 0;
    long long blocks = 0;
    long long bytes = 0;
    std::map<SIZE_T, long long> bySize;
  };

  Reading read() const {
    Reading r;
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                             sizeof counters)) {
      r.workingSetKb = static_cast<double>(counters.WorkingSetSize) / 1024.0;
      // Wine 8.0 leaves PrivateUsage at 0 and gives the process's anonymous memory as
      // PagefileUsage, which on Windows is the same commit charge.
      const SIZE_T privateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
      r.privateKb = static_cast<double>(privateBytes) / 1024.0;
    }
    if (heaps_) walkHeaps(r);
    return r;
  }

  // The blocks in use in every heap of the process, counted by size.
  static void walkHeaps(Reading& r) {
    std::vector<HANDLE> heaps(64);
    DWORD n = GetProcessHeaps(static_cast<DWORD>(heaps.size()), heaps.data());
    if (n > heaps.size()) {
      heaps.resize(n);
      n = GetProcessHeaps(n, heaps.data());
    }
    heaps.resize(std::min<std::size_t>(n, heaps.size()));
    for (HANDLE heap : heaps) {
      if (!HeapLock(heap)) continue;
      PROCESS_HEAP_ENTRY entry{};
      while (HeapWalk(heap, &entry)) {
        if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) == 0) continue;
        ++r.blocks;
        r.bytes += static_cast<long long>(entry.cbData);
        ++r.bySize[entry.cbData];
      }
      HeapUnlock(heap);
    }
  }

  void printGrowingSizes(const Reading& now, long long count) const {
    std::vector<std::pair<long long, SIZE_T>> grown;
    for (const auto& [size, blocks] : now.bySize) {
      const auto it = settled_.bySize.find(size);
      const long long more = blocks - (it == settled_.bySize.end() ? 0 : it->second);
      if (more > 0) grown.emplace_back(more, size);
    }
    std::sort(grown.rbegin(), grown.rend());
    std::printf("heap blocks that grew most over %lld read (size in bytes: blocks more, per 100 read):", count);
    for (std::size_t i = 0; i < grown.size() && i < 8; ++i) {
      std::printf(" %llu: +%lld (%.0f)", static_cast<unsigned long long>(grown[i].second), grown[i].first,
                  count > 0 ? 100.0 * static_cast<double>(grown[i].first) / static_cast<double>(count) : 0.0);
    }
    std::printf("\n");
  }

  const int periods_;
  const int settle_;
  const char* const periodName_;
  const double periodHours_;
  const bool heaps_;
  Reading settled_;
  long long settledCount_ = 0;
};

}  // namespace parivex::win32::testing
