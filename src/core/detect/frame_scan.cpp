#include "core/detect/frame_scan.h"

#include <algorithm>
#include <string>

#include "core/base/log.h"
#include "core/detect/user_cover.h"

namespace parivex {

int SmallestSide(int frameHeight, float minFaceSizeRatio) {
  const float side = static_cast<float>(frameHeight) * minFaceSizeRatio;
  // Also catches a ratio that is not a number. A side past any frame only means no window;
  // capping it keeps the conversion to int defined for an absurd ratio from the settings.
  if (!(side >= static_cast<float>(kMinWindowSide))) return kMinWindowSide;
  if (side >= 1'000'000.0f) return 1'000'000;
  return static_cast<int>(side);
}

DetectionInput SelectFaces(std::span<const Group> groups) {
  DetectionInput result;
  SelectFaces(groups, result);
  return result;
}

void SelectFaces(std::span<const Group> groups, DetectionInput& out) {
  out.Faces.clear();
  out.FaceCount = 0;
  out.MaxScore = 0.0f;
  for (const Group& group : groups) {
    if (!(group.Score > kFaceScoreThreshold)) continue;  // not-a-number is not a face either
    out.Faces.push_back({group.Column, group.Row, group.Side});
    ++out.FaceCount;
    out.MaxScore = std::max(out.MaxScore, group.Score);
  }
}

FrameScan::FrameScan(const Cascade& cascade, float minFaceSizeRatio, ScanPath path)
    : minFaceSizeRatio_(minFaceSizeRatio),
      detector_(cascade, path),
      everyCell_(static_cast<std::size_t>(SceneChange::kColumns) * SceneChange::kRows, 1) {}

void FrameScan::SkipWhatDidNotChange(bool on) {
  if (on != skip_) Reset();
  skip_ = on;
}

void FrameScan::Reset() {
  scene_.Reset();
  covering_ = false;
  owed_.Clear();
}

DetectionInput& FrameScan::Faces(const Frame& frame, std::int64_t nowMs) {
  work_ = {};
  work_.Plan = skip_ ? scene_.Plan(frame, nowMs) : ScanKind::Whole;
  if (work_.Plan == ScanKind::None) return faces_;
  const long long pixels = static_cast<long long>(frame.Width) * frame.Height;
  if (frame.Width <= 0 || frame.Height <= 0 || frame.Gray.size() < static_cast<std::size_t>(pixels)) {
    // One that lies about its size is an empty scene; the scene check asks for a whole scan of
    // the next frame.
    Log("analyzer: frame of " + std::to_string(frame.Gray.size()) + " bytes for " + std::to_string(frame.Width) +
        "x" + std::to_string(frame.Height) + ", nothing analysed");
    candidates_.clear();
    covering_ = false;
    group();
    return faces_;
  }
  const GrayImage image{frame.Gray.data(), frame.Height, frame.Width, frame.Width};
  ScanParams params;
  params.MinSide = SmallestSide(frame.Height, minFaceSizeRatio_);
  params.MaxSide = std::min(frame.Width, frame.Height);
  params.ShiftFactor = kShiftFactor;
  params.ScaleFactor = kScaleFactor;
  // What the user covers is kept for kCoverRefreshMs at most, and only over frames of its size.
  const bool coverHolds = covering_ && frame.Width == coverWidth_ && frame.Height == coverHeight_ &&
                          nowMs >= coverSinceMs_ && nowMs - coverSinceMs_ < kCoverRefreshMs;
  if (work_.Plan == ScanKind::Part) {
    scanCells(image, params, scene_.Changed(), coverHolds);
  } else if (coverHolds) {
    // The scan of the whole frame is the net for what the cells miss, and no newcomer can be
    // where the user is: the net leaves the cover alone. The cells no longer tell what changed
    // there since (the scene check takes this frame for every cell's reference): all is owed.
    every_.Set(frame.Width, frame.Height, SceneChange::kColumns, SceneChange::kRows, everyCell_);
    scanCells(image, params, every_, true);
  } else {
    detector_.Detect(image, params, candidates_);
    group();
  }
  if (!work_.KeptCover || work_.CaughtUp) {
    // Everything is up to date: with one face in view, what it covers is kept from now on
    // (unless every frame is to be scanned whole).
    covering_ = skip_ && faces_.FaceCount == 1;
    if (covering_) {
      cover_ = UserCover(faces_.Faces.front(), frame.Width, frame.Height);
      coverWidth_ = frame.Width;
      coverHeight_ = frame.Height;
      coverSinceMs_ = nowMs;
    }
    owed_.Clear();
  }
  return faces_;
}

void FrameScan::scanCells(const GrayImage& image, const ScanParams& params, const ChangedCells& changed,
                          bool keepCover) {
  if (!covering_) {
    detector_.Rescan(image, params, changed, candidates_);
    group();
    return;
  }
  owed_.Add(changed);
  if (keepCover) {
    work_.KeptCover = true;
    detector_.Rescan(image, params, changed, candidates_, cover_);
    group();
    if (faces_.FaceCount == 1) return;
  }
  // A second face came, or the one went, or the cover was kept its longest: the windows kept
  // may hold what is no longer there.
  work_.CaughtUp = true;
  detector_.Rescan(image, params, owed_, candidates_);
  group();
}

void FrameScan::group() {
  GroupCandidates(candidates_, kGroupingThreshold, grouping_, groups_);
  SelectFaces(groups_, faces_);
}

}  // namespace parivex
