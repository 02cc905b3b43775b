// The face analyzer: takes grey frames off the camera's queue, finds the faces in each and
// hands every result, with the frame it came from, to one callback. Given a second callback
// for them, frames too dark to hold a face (core/detect/frame_light.h: a covered lens) are not
// searched: that callback gets them instead, so that a covered lens costs no scan and is
// told apart from an empty room. The other frames are searched for no more than each needs
// (core/detect/frame_scan.h): nothing for a frame that shows the scene of the last one scanned,
// only what changed for a frame changed in part, and not what a user alone covers. Every frame
// still reaches a callback, with its own pixels and its own timestamp.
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
#include "core/detect/frame_scan.h"

namespace parivex {

using AnalyzerCallback = std::function<void(const DetectionInput&, const Frame&)>;
// A frame too dark to hold a face, which was not searched.
using DarkFrameCallback = std::function<void(const Frame&)>;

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

  // Whether frames are searched for no more than each needs (FrameScan::SkipWhatDidNotChange;
  // on unless told otherwise), or every frame whole.
  // Called before Start; a run reads it when it starts.
  void SkipUnchangedScenes(bool on) { skipUnchanged_ = on; }

 private:
  void analysisTask(std::stop_token own, std::stop_token run,
                    std::shared_ptr<Channel<Frame>> frames) noexcept;
  // One task's scan reuses its buffers from frame to frame, so that a frame allocates nothing
  // once the first few have been seen.
  void process(const Frame& frame, FrameScan& scan);

  const AnalyzerCallback cb_;
  const DarkFrameCallback onDark_;
  const float minFaceSizeRatio_;
  const Cascade classifier_;
  Clock& clock_;
  bool skipUnchanged_ = true;
  std::jthread thread_;  // last: joined before the members its task reads go away
};

}  // namespace parivex
