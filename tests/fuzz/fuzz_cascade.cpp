// The face cascade reader on any bytes, and the detector on what it accepts: a cascade whose
// counts add up but whose node offsets and leaves are noise must still scan a frame within
// its pixels.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/detect/detector.h"
#include "core/detect/face_cascade.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  Result<Cascade> cascade = LoadFaceCascade(std::span<const std::uint8_t>(data, size));
  if (!cascade) return 0;
  // A small frame with an edge in it, so that node tests go both ways.
  constexpr int kWidth = 48, kHeight = 40;
  std::vector<std::uint8_t> pixels(kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) pixels[i] = static_cast<std::uint8_t>((i % kWidth) * 5 + (i / kWidth));
  Detector detector(*cascade);
  std::vector<Candidate> candidates;
  ScanParams params;
  params.MinSide = 8;
  params.MaxSide = kHeight;
  detector.Detect({pixels.data(), kHeight, kWidth, kWidth}, params, candidates);
  return 0;
}
