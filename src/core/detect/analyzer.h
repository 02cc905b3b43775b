// The face analyzer: takes grey frames off the camera's queue, finds the faces in each and
// hands every result, with the frame it came from, to one callback. Given a second callback
// for them, frames too dark to hold a face (core/detect/frame_light.h: a covered lens) are not
// searched: that callback gets them instead, so that a covered lens costs no scan and is
// told apart from an empty room. A frame that shows the scene of the last frame scanned
// (core/detect/scene_change.h: nothing moved) is not searched either: its callback gets the
// faces of that frame, with its own timestamp; in a frame where only some cells of the picture
// changed (a user talking), only the windows over them are (Detector::Rescan). Every frame
// still reaches a callback, with its own pixels.
//
// Lifecycle: built once at start-up by NewAnalyzer, which unpacks the built-in cascade. Start
// returns at once; a task of its own then reads the queue until the run's token stops or the
// queue is closed. The callback runs on that task exactly once per frame taken, in queue
// order, with the very frame analysed (or, for a dark frame, the dark callback does); the next
// frame is taken only after it returns, so it must return promptly (the camera drops frames
// while its queue of 4 is full); the frame is then handed back to the queue (Recycle) for the
// camera to reuse its buffer, so a callback that keeps pixels copies them. A new Start
// first joins the previous run's task (whose token must already be stopped); the destructor
// stops and joins it. Start and the destructor are called from one thread at a time (the
// service, under its lock).
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <stop_token>
#include <thread>
#include <vector>

#include "core/base/clock.h"
#include "core/base/error.h"
#include "core/base/types.h"
#include "core/camera/sources.h"
#include "core/detect/cascade.h"
#include "core/detect/detector.h"
#include "core/detect/grouping.h"
#include "core/detect/scene_change.h"

namespace parivex {

using AnalyzerCallback = std::function<void(const DetectionInput&, const Frame&)>;
// A frame too dark to hold a face, which was not searched.
using DarkFrameCallback = std::function<void(const Frame&)>;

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

class Analyzer;

// Fails with "cascade du détecteur de visages absente ou invalide …" when the build embedded no
// cascade, or with "face detector: unpack cascade: …" when it cannot be unpacked. Without
// `onDark`, every frame is searched.
Result<std::unique_ptr<Analyzer>> NewAnalyzer(AnalyzerCallback cb, float minFaceSizeRatio,
                                              DarkFrameCallback onDark = {});

// The same with cascade bytes and a clock of the caller's choosing (tests, tools).
Result<std::unique_ptr<Analyzer>> NewAnalyzerWithCascade(std::span<const std::uint8_t> cascade,
                                                         AnalyzerCallback cb,
                                                         float minFaceSizeRatio,
                                                         Clock& clock = SystemClock(),
                                                         DarkFrameCallback onDark = {});

class Analyzer final : public FrameAnalyzer {
 public:
  Analyzer(AnalyzerCallback cb, float minFaceSizeRatio, Cascade classifier, Clock& clock,
           DarkFrameCallback onDark = {});
  ~Analyzer() override;
  Analyzer(const Analyzer&) = delete;
  Analyzer& operator=(const Analyzer&) = delete;

  void Start(std::stop_token run, std::shared_ptr<Channel<Frame>> frames) override;

  // Whether frames that show an unchanged scene skip the scan, and frames changed in part
  // scan only that part (on unless told otherwise).
  // Called before Start; a run reads it when it starts.
  void SkipUnchangedScenes(bool on) { skipUnchanged_ = on; }

 private:
  // What one task reuses from frame to frame, so that a frame allocates nothing once the
  // first few have been seen.
  struct Workspace {
    explicit Workspace(const Cascade& cascade) : detector(cascade) {}
    Detector detector;
    std::vector<Candidate> candidates;
    GroupingBuffers grouping;
    std::vector<Group> groups;
    SceneChange scene;
    DetectionInput result;  // the last frame scanned's faces, reused when nothing moved
  };

  void analysisTask(std::stop_token own, std::stop_token run,
                    std::shared_ptr<Channel<Frame>> frames) noexcept;
  void process(const Frame& frame, Workspace& work);

  const AnalyzerCallback cb_;
  const DarkFrameCallback onDark_;
  const float minFaceSizeRatio_;
  const Cascade classifier_;
  Clock& clock_;
  bool skipUnchanged_ = true;
  std::jthread thread_;  // last: joined before the members its task reads go away
};

}  // namespace parivex
