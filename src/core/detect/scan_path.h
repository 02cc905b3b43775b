// Which machine code runs the detector's first trees, chosen once from what the processor can
// do, and nameable so that tests, benchmarks and tools can run every path this processor has.
//
// Every path finds the same windows with the same scores to the bit; they differ only in speed.
// Portable is plain C++ and runs anywhere; Sse2 is the x86-64 baseline, present on every
// processor the program runs on; Avx2 needs the instructions and an operating system that saves
// the wide registers, which the detection checks.
//
// Thread: the functions may be called from any thread; the answer does not change during a run.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace parivex {

enum class ScanPath { Portable, Sse2, Avx2 };

// The fastest path this processor runs.
ScanPath FastestScanPath();

// Every path this processor runs, the portable one first.
std::vector<ScanPath> SupportedScanPaths();

// "portable", "sse2", "avx2": for logs, benchmark labels and the tools' options.
std::string_view ScanPathName(ScanPath path);
std::optional<ScanPath> ScanPathNamed(std::string_view name);

}  // namespace parivex
