// The Windows half of the core's monitor (core/base/monitor.h): a slim reader/writer lock taken
// exclusively and a condition variable, both waiting in the kernel only when a thread blocks.
#include "core/base/monitor.h"

#include <windows.h>

#include <algorithm>

namespace parivex {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

SRWLOCK* srw(void*& slot) { return reinterpret_cast<SRWLOCK*>(&slot); }
CONDITION_VARIABLE* condition(void*& slot) { return reinterpret_cast<CONDITION_VARIABLE*>(&slot); }

}  // namespace

// Both start as zero, which is SRWLOCK_INIT and CONDITION_VARIABLE_INIT; neither holds
// anything to release.
Monitor::Monitor() = default;
Monitor::~Monitor() = default;

void Monitor::lock() { AcquireSRWLockExclusive(srw(lock_)); }
void Monitor::unlock() { ReleaseSRWLockExclusive(srw(lock_)); }

void Monitor::Wait(std::unique_lock<Monitor>&) {
  SleepConditionVariableSRW(condition(condition_), srw(lock_), INFINITE, 0);
}

bool Monitor::WaitUntil(std::unique_lock<Monitor>&, std::chrono::steady_clock::time_point deadline) {
  using namespace std::chrono;
  const auto left = deadline - steady_clock::now();
  if (left <= steady_clock::duration::zero()) return false;
  // Whole milliseconds, rounded up so as not to wake just before the deadline; below INFINITE.
  const auto ms = std::min<long long>(ceil<milliseconds>(left).count(), INFINITE - 1);
  SleepConditionVariableSRW(condition(condition_), srw(lock_), static_cast<DWORD>(ms), 0);
  return steady_clock::now() < deadline;
}

void Monitor::NotifyAll() { WakeAllConditionVariable(condition(condition_)); }

}  // namespace parivex
