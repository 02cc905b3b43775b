// FrameScan: the faces of each frame of a camera, for no more work than the frame needs.
//
// - A frame that shows the scene of the last frame scanned (core/detect/scene_change.h: nothing
//   moved) is not scanned: the faces of that frame stand.
// - A frame changed in some cells (a user talking) is scanned over those cells only: the windows
//   that read a pixel of one (Detector::Rescan); the others keep what they found.
// - While the user is alone (one face in view), the windows centred on what the user covers
//   (core/detect/user_cover.h: the head, and the body beneath it) are not scanned again either,
//   changed or not: no newcomer can be centred there, and what moves there is the user. They
//   keep what they found until the faces found are no longer one, or for kCoverRefreshMs. When
//   a frame's faces are no longer one, the windows kept are scanned over every cell changed
//   since they were kept before that frame's faces are given: two faces or none are always what
//   a scan of every changed cell finds. A lone user's box may lag their head, and a user who
//   has just left may still be counted, for up to kCoverRefreshMs; the faces that the alert
//   weighs do not.
// - The whole frame is scanned at least once a second (the net for what the cells' means miss),
//   but for what a lone user covers; and after any frame that left the candidates out of step
//   (another size, a frame lying about its size, Reset).
// The grouping and the choice of faces then run on the candidates.
//
// The watch's tests play the shared clips and built ones (somebody walking in and leaving, a
// slow pan, a still room) with and without these rules and require the same alerts at the same
// frames; this one's test, somebody stepping out beside the user's head and the user walking
// away, requires the faces of every frame with two faces or none to be those of a scan of every
// changed cell.
//
// Lifecycle: one object per frame path (the analysis task, a test, the bench), fed its frames in
// order. Threads: one at a time. Allocates only over the first frames and when the frame size
// changes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/base/types.h"
#include "core/detect/cascade.h"
#include "core/detect/changed_cells.h"
#include "core/detect/detector.h"
#include "core/detect/grouping.h"
#include "core/detect/scan_path.h"
#include "core/detect/scene_change.h"

namespace parivex {

// Fixed parameters of every analysis.
inline constexpr int kMinWindowSide = 20;
inline constexpr float kShiftFactor = 0.1f;
inline constexpr float kScaleFactor = 1.1f;
inline constexpr float kGroupingThreshold = 0.2f;  // intersection over union, strictly exceeded
inline constexpr float kFaceScoreThreshold = 5.0f;  // a group's summed score, strictly exceeded

// Side of the smallest window searched for: height * ratio in float32, truncated toward zero,
// at least kMinWindowSide.
int SmallestSide(int frameHeight, float minFaceSizeRatio);

// The groups that count as faces, in founding order, with their count and best score (0 when
// none). The timestamp is left to the caller, who reads the clock when the analysis ends.
DetectionInput SelectFaces(std::span<const Group> groups);
// The same into `out`, whose list of faces is reused (Timestamp and Ignored are left as they are).
void SelectFaces(std::span<const Group> groups, DetectionInput& out);

class FrameScan {
 public:
  // How long the windows a lone user covers are kept at most, across the scans of the whole
  // frame each second that leave them alone.
  static constexpr std::int64_t kCoverRefreshMs = 3'000;

  // What the last frame cost.
  struct Work {
    ScanKind Plan = ScanKind::Whole;
    bool KeptCover = false;  // the windows the user covers were left as they were
    // The windows kept before were scanned over every cell they owed: the faces were no longer
    // one, or the cover had been kept its longest.
    bool CaughtUp = false;
  };

  // A path this processor cannot run is replaced by the fastest one it can (see Detector).
  FrameScan(const Cascade& cascade, float minFaceSizeRatio, ScanPath path = FastestScanPath());

  ScanPath Path() const { return detector_.Path(); }

  // Off: every frame is scanned whole, nothing kept. On unless told otherwise; the next frame
  // is scanned whole after a change.
  void SkipWhatDidNotChange(bool on);

  // The faces of `frame`, seen at `nowMs` on a monotonic clock, valid until the next call. Their
  // Timestamp is the caller's to stamp: the scan never reads it. A frame whose buffer does not
  // hold its Width x Height pixels has no faces (and is logged).
  DetectionInput& Faces(const Frame& frame, std::int64_t nowMs);

  const Work& LastWork() const { return work_; }

  // Forgets the scene (after a frame that was not given here, too dark to hold a face): the
  // next frame is scanned whole.
  void Reset();

 private:
  // Scans the windows over `changed`. While a lone user is covered: but for what the cover keeps,
  // with `keepCover`; and what it kept over every cell it owes, when the faces are no longer
  // one or without `keepCover`.
  void scanCells(const GrayImage& image, const ScanParams& params, const ChangedCells& changed, bool keepCover);
  void group();

  const float minFaceSizeRatio_;
  Detector detector_;
  SceneChange scene_;
  std::vector<Candidate> candidates_;
  GroupingBuffers grouping_;
  std::vector<Group> groups_;
  DetectionInput faces_;
  // While the user is alone: the windows the user covered when they were last scanned (none
  // otherwise), and the cells changed since, over which those windows were left out.
  std::array<KeptArea, 2> cover_{};
  bool covering_ = false;
  int coverWidth_ = 0;  // of the frame it was found in
  int coverHeight_ = 0;
  std::int64_t coverSinceMs_ = 0;  // when its windows were last scanned
  ChangedCells owed_;
  // Every cell of the frame, for the scan of the whole frame that leaves the cover alone.
  const std::vector<std::uint8_t> everyCell_;
  ChangedCells every_;
  bool skip_ = true;
  Work work_;
};

}  // namespace parivex
