// The scan: runs a cascade over every square window of an 8-bit grey image and reports the
// windows it accepts.
//
// Windows are tried at every side from the smallest up to the largest, each side the scale
// factor times the one before (at least 2 pixels more); at each side the window's centre steps
// over the image by the shift factor times the side (at least 1 pixel), the window staying
// inside the image. Candidates come out in scan order: side, then row, then column.
//
// A Detector keeps per-side tables of pixel offsets between calls, so one Detector belongs to
// one thread (the analysis task, a tool, a benchmark); the cascade it reads may be shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/detect/cascade.h"

namespace parivex {

// A view of caller-owned pixels: Rows rows of Columns bytes, Stride bytes apart.
struct GrayImage {
  const std::uint8_t* Pixels = nullptr;
  int Rows = 0;
  int Columns = 0;
  int Stride = 0;
};

struct ScanParams {
  int MinSide = 20;  // raised to 1 if smaller
  int MaxSide = 0;   // capped by the image's smaller dimension, past which no window fits
  float ShiftFactor = 0.1f;
  float ScaleFactor = 1.1f;
};

// An accepted window: its centre, its side and how far it cleared the last tree's threshold
// (always above 0).
struct Candidate {
  int Row = 0;
  int Column = 0;
  int Side = 0;
  float Score = 0.0f;
  friend bool operator==(const Candidate&, const Candidate&) = default;
};

// The scan's geometry, shared by everyone who must walk the same windows. Float32 throughout:
// the sides and steps are part of the detector's result.
int ScanStep(int side, float shiftFactor);
int NextSide(int side, float scaleFactor);

class Detector {
 public:
  explicit Detector(const Cascade& cascade) : cascade_(cascade) {}

  // Replaces `out` with the accepted windows in scan order. An image without pixels, whose
  // stride is shorter than a row, or of 2 GiB or more, has none.
  void Detect(const GrayImage& image, const ScanParams& params, std::vector<Candidate>& out);

 private:
  // For one side and stride: each node's two pixels as offsets from the window's centre.
  // Row r + floor(a*s/256) equals floor((256r + a*s)/256), so the offsets do not depend on
  // where the window is, and the same bits come out as from the formula per window.
  // Filled lazily, a batch of trees at a time, because most windows never get past the first
  // trees.
  struct SideTable {
    int Side = 0;
    int Stride = 0;
    int TreesReady = 0;
    std::vector<std::int32_t> Offsets;  // per node: P, then Q
  };

  SideTable& tableFor(int side, int stride);
  void extend(SideTable& table, int trees) const;
  void scanSide(const GrayImage& image, int side, int step, std::vector<Candidate>& out);
  // kDepth is the cascade's depth when known at compile time, 0 for any depth.
  template <int kDepth>
  void scanSideAt(const GrayImage& image, int side, int step, std::vector<Candidate>& out);
  template <int kDepth>
  void runFirstTree(const SideTable& table, const GrayImage& image, int side, int step);
  template <int kDepth>
  void runTrees(const SideTable& table, const std::uint8_t* pixels, int firstTree, int endTree);

  // A window of the side being scanned that no tree has rejected yet: the offset of its centre
  // in the pixels and its sum so far.
  struct Window {
    std::int32_t Offset;
    float Sum;
  };

  const Cascade& cascade_;
  std::vector<SideTable> tables_;
  std::vector<Window> alive_;
};

}  // namespace parivex
