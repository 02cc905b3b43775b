#include "core/detect/scan_path.h"

namespace parivex {
namespace {

#if defined(__x86_64__)
constexpr bool kX86 = true;
bool hasAvx2() {
  // The compiler's runtime checks the operating system's consent (XGETBV) along with the
  // instruction bits, so a system that does not save the wide registers gets no AVX2.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}
#else
constexpr bool kX86 = false;
bool hasAvx2() { return false; }
#endif

}  // namespace

ScanPath FastestScanPath() {
  static const ScanPath fastest = hasAvx2() ? ScanPath::Avx2 : kX86 ? ScanPath::Sse2 : ScanPath::Portable;
  return fastest;
}

std::vector<ScanPath> SupportedScanPaths() {
  std::vector<ScanPath> paths{ScanPath::Portable};
  if (kX86) paths.push_back(ScanPath::Sse2);
  if (FastestScanPath() == ScanPath::Avx2) paths.push_back(ScanPath::Avx2);
  return paths;
}

std::string_view ScanPathName(ScanPath path) {
  switch (path) {
    case ScanPath::Portable:
      return "portable";
    case ScanPath::Sse2:
      return "sse2";
    case ScanPath::Avx2:
      return "avx2";
  }
  return "unknown";
}

std::optional<ScanPath> ScanPathNamed(std::string_view name) {
  for (ScanPath path : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2}) {
    if (ScanPathName(path) == name) return path;
  }
  return std::nullopt;
}

}  // namespace parivex
