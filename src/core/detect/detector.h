// The scan: runs a cascade over every square window of an 8-bit grey image and reports the
// windows it accepts.
//
// Windows are tried at every side from the smallest up to the largest, each side the scale
// factor times the one before (at least 2 pixels more); at each side the window's centre steps
// over the image by the shift factor times the side (at least 1 pixel), the window staying
// inside the image. Candidates come out in scan order: side, then row, then column.
//
// The first trees, which see every window, run over runs of neighbouring windows at once in
// vector registers where the processor allows (ScanPath); the few windows they leave go on one
// by one. Every path gives the same candidates, the same bits.
//
// A Detector keeps per-side tables of pixel offsets and a split copy of the frame between calls,
// so one Detector belongs to one thread (the analysis task, a tool, a benchmark); the cascade it
// reads may be shared.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/detect/cascade.h"
#include "core/detect/changed_cells.h"
#include "core/detect/column_phases.h"
#include "core/detect/dense_trees.h"
#include "core/detect/gray_image.h"
#include "core/detect/scan_path.h"

namespace parivex {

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

// Windows a Rescan leaves as they were: those of sides up to MaxSide centred in Centres (rows
// [Top, Bottom) and columns [Left, Right) of their centres).
struct KeptArea {
  ImageRect Centres;
  int MaxSide = 0;
  bool Holds(const Candidate& c) const {
    return c.Side <= MaxSide && c.Row >= Centres.Top && c.Row < Centres.Bottom && c.Column >= Centres.Left &&
           c.Column < Centres.Right;
  }
};

// The pixels a window of side `side` centred at (row, column) may read: within half its side
// and one of its centre, the last row and column excluded.
ImageRect WindowPixels(int row, int column, int side);

// The scan's geometry, shared by everyone who must walk the same windows. Float32 throughout:
// the sides and steps are part of the detector's result.
int ScanStep(int side, float shiftFactor);
int NextSide(int side, float scaleFactor);

class Detector {
 public:
  // A path this processor cannot run is replaced by the fastest one it can.
  explicit Detector(const Cascade& cascade, ScanPath path = FastestScanPath());

  ScanPath Path() const { return path_; }

  // Replaces `out` with the accepted windows in scan order. An image without pixels, whose
  // stride is shorter than a row, or of 2 GiB or more, has none.
  void Detect(const GrayImage& image, const ScanParams& params, std::vector<Candidate>& out);

  // Brings `found`, what Detect (or Rescan) found in the last image of the same size with the
  // same parameters, up to date with `image`, which differs from that image only in the
  // `changed` cells: the windows that read a pixel of one are scanned, the others keep what they
  // found. When nothing outside those cells moved, `found` ends as Detect would leave it, the
  // same bits in the same order. Cells over an image of another size: a scan of the whole.
  // The windows of the `kept` areas are not scanned, over a changed cell or not: they keep what
  // they found too.
  void Rescan(const GrayImage& image, const ScanParams& params, const ChangedCells& changed,
              std::vector<Candidate>& found, std::span<const KeptArea> kept = {});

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
    std::vector<std::int16_t> ShortOffsets;  // the same, in place of Offsets where they fit
    bool Short = false;
    // A node byte b (as unsigned) as a row offset at b, as a column offset at 256 + b.
    std::vector<std::int32_t> Axis;
    // The same for the trees run in vectors, as offsets in the split frame, whose layout
    // (step and row stride) they were made for.
    std::vector<std::int32_t> SplitOffsets;
    int SplitStep = 0;
    std::int32_t SplitRowStride = 0;
  };

  // The windows of a side that read pixels of an area, as index ranges of its grid of windows:
  // rows [FirstRow, EndRow), columns [FirstColumn, EndColumn).
  struct WindowRange {
    int FirstRow = 0;
    int EndRow = 0;
    int FirstColumn = 0;
    int EndColumn = 0;
    std::size_t Count() const {
      return EndRow <= FirstRow || EndColumn <= FirstColumn
                 ? 0
                 : static_cast<std::size_t>(EndRow - FirstRow) * static_cast<std::size_t>(EndColumn - FirstColumn);
    }
  };
  // The windows of one side along one axis of the image: `count` of them, `step` apart, the
  // first centred at `half`.
  struct WindowAxis {
    int half = 0;
    int step = 1;
    int count = 0;
    int FirstReaching(int from) const;
    int EndReaching(int to) const;
  };
  static WindowRange windowsOver(const GrayImage& image, int side, int step, const ImageRect& area);

  // The windows a Rescan scans: those over the changed cells but the ones Kept.
  struct Part {
    const ChangedCells& Cells;
    std::span<const KeptArea> Kept;
  };

  // Replaces `out` with what the windows accept, all of them or only those of `part`; false for
  // an image without pixels (see Detect).
  bool scan(const GrayImage& image, const ScanParams& params, const Part* part, std::vector<Candidate>& out);
  // Puts in spans_ the side's windows to scan, in scan order: all of them, or only those of
  // `part`.
  void listSpans(const GrayImage& image, int side, int step, const Part* part);
  // Takes the windows centred in `kept` out of the spans of one row of windows, from
  // spans_[rowStart] on, in an image `columns` wide.
  void leaveOut(std::size_t rowStart, int side, int step, const ImageRect& kept, int columns);
  std::size_t spanWindows() const;
  SideTable& tableFor(int side, int stride);
  void extend(SideTable& table, int trees) const;
  void scanSide(const GrayImage& image, int side, int step, const Part* part, std::vector<Candidate>& out);
  // kDepth is the cascade's depth when known at compile time, 0 for any depth.
  template <int kDepth>
  void scanSideAt(const GrayImage& image, int side, int step, std::vector<Candidate>& out);
  // Puts the windows of spans_ in alive_, with a sum of zero.
  void listWindows(const GrayImage& image, int side, int step);
  // Runs the first trees over the windows of spans_ in vectors and leaves the survivors in
  // alive_; returns how many trees that was.
  int runVectorTrees(SideTable& table, const GrayImage& image, int side, int step);
  bool runsInVectors(const GrayImage& image, int step) const;
  // Run trees [firstTree, endTree) over alive_, keeping its survivors in scan order; runTree
  // runs one of them over n windows, its walks' steps in C++ alone when kPlain.
  template <int kDepth, typename Offset>
  void runTrees(const Offset* offsets, const std::uint8_t* pixels, int firstTree, int endTree);
  template <int kDepth, bool kPlain, typename Offset>
  std::size_t runTree(const Offset* offsets, const std::uint8_t* pixels, int tree, const dense::Window* in,
                      std::size_t n, dense::Window* out) const;
  // Runs every tree from firstTree on over the few windows left in alive_, one window at a time.
  template <int kDepth>
  void runAlone(const SideTable& table, const std::uint8_t* pixels, int firstTree);

  // A window of the side being scanned that no tree has rejected yet: the offset of its centre
  // in the pixels and its sum so far.
  using Window = dense::Window;

  const Cascade& cascade_;
  ScanPath path_;
  int vectorTrees_ = 0;  // how many first trees run in vectors; 0 on the portable path
  std::vector<float> vectorLeaves_;  // their leaves, in the order the vector kernels read them
  std::vector<std::int8_t> nodes_;  // the cascade's node bytes, and spare trees for the last walks
  std::vector<SideTable> tables_;
  // The side's windows still in the running, and room for a chunk of them and its survivors
  // while they go through a batch of trees.
  std::vector<WindowRange> spans_;  // the side's windows to scan
  std::vector<WindowRange> rowSpans_;  // one row's, while leaveOut cuts them
  std::vector<Window> alive_;
  std::vector<Window> next_;
  // The frame split for each step that runs in vectors, index step - 1; each kept between
  // frames so that its buffer is made once.
  std::vector<ColumnPhases> phases_;
  std::vector<bool> phasesReady_;  // started on this frame, its rows split as the spans ask
  // Rescan's candidates over the change, and the list it merges them into.
  std::vector<Candidate> fresh_;
  std::vector<Candidate> merged_;
};

}  // namespace parivex
