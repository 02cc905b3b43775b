// The analyzer's own steps on one frame (scan with the program's parameters, grouping, the
// faces that count), without its thread and its clock: what a test feeds the watch with when it
// plays a clip through the real detector. One thread at a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/detect/analyzer.h"
#include "core/detect/face_cascade.h"
#include "core/detect/grouping.h"

namespace parivex::testing {

class FaceFinder {
 public:
  // False when the build embedded no cascade.
  bool Ready() const { return ready_; }

  DetectionInput Find(const Frame& frame, std::int64_t atMs, float minFaceSizeRatio = 0.04f) {
    ScanParams params;
    params.MinSide = SmallestSide(frame.Height, minFaceSizeRatio);
    params.MaxSide = std::min(frame.Width, frame.Height);
    params.ShiftFactor = kShiftFactor;
    params.ScaleFactor = kScaleFactor;
    detector_.Detect({frame.Gray.data(), frame.Height, frame.Width, frame.Width}, params, candidates_);
    GroupCandidates(candidates_, kGroupingThreshold, buffers_, groups_);
    DetectionInput result = SelectFaces(groups_);
    result.Timestamp = atMs;
    return result;
  }

 private:
  static Cascade load(bool& ready) {
    Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
    ready = cascade.Ok();
    return ready ? std::move(cascade).Value() : Cascade{};
  }

  bool ready_ = false;
  Cascade cascade_ = load(ready_);
  Detector detector_{cascade_};
  std::vector<Candidate> candidates_;
  GroupingBuffers buffers_;
  std::vector<Group> groups_;
};

// The faces the analyzer counts in `frame`, through one finder kept for the whole program
// (the cascade is loaded once): from one thread at a time.
inline int CountFaces(const Frame& frame) {
  static FaceFinder finder;
  return finder.Find(frame, 0).FaceCount;
}

}  // namespace parivex::testing
