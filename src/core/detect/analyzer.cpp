#include "core/detect/analyzer.h"

#include <algorithm>
#include <exception>
#include <string>

#include "core/base/log.h"
#include "core/detect/face_cascade.h"
#include "core/detect/frame_light.h"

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

Result<std::unique_ptr<Analyzer>> NewAnalyzer(AnalyzerCallback cb, float minFaceSizeRatio,
                                              DarkFrameCallback onDark) {
  return NewAnalyzerWithCascade(BuiltinCascade(), std::move(cb), minFaceSizeRatio, SystemClock(),
                                std::move(onDark));
}

Result<std::unique_ptr<Analyzer>> NewAnalyzerWithCascade(std::span<const std::uint8_t> cascade,
                                                         AnalyzerCallback cb,
                                                         float minFaceSizeRatio, Clock& clock,
                                                         DarkFrameCallback onDark) {
  Result<Cascade> classifier = LoadFaceCascade(cascade);
  if (!classifier) return classifier.Err();
  return std::make_unique<Analyzer>(std::move(cb), minFaceSizeRatio,
                                    std::move(classifier).Value(), clock, std::move(onDark));
}

Analyzer::Analyzer(AnalyzerCallback cb, float minFaceSizeRatio, Cascade classifier, Clock& clock,
                   DarkFrameCallback onDark)
    : cb_(std::move(cb)),
      onDark_(std::move(onDark)),
      minFaceSizeRatio_(minFaceSizeRatio),
      classifier_(std::move(classifier)),
      clock_(clock) {}

Analyzer::~Analyzer() {
  thread_.request_stop();
  if (thread_.joinable()) thread_.join();
}

void Analyzer::Start(std::stop_token run, std::shared_ptr<Channel<Frame>> frames) {
  if (thread_.joinable()) thread_.join();
  thread_ = std::jthread([this, run = std::move(run), frames = std::move(frames)](
                             std::stop_token own) { analysisTask(own, run, frames); });
}

void Analyzer::analysisTask(std::stop_token own, std::stop_token run,
                            std::shared_ptr<Channel<Frame>> frames) noexcept {
  try {
    // The run's token ends the run; the analyzer's own token (its destructor) ends it too.
    std::stop_source either;
    std::stop_callback onRun(run, [&] { either.request_stop(); });
    std::stop_callback onOwn(own, [&] { either.request_stop(); });
    Workspace work(classifier_);
    Log("analyzer: scan path " + std::string(ScanPathName(work.detector.Path())));
    while (std::optional<Frame> frame = frames->Receive(either.get_token())) {
      process(*frame, work);
      // Its buffer goes back to the camera, which fills it with a later frame.
      frames->Recycle(std::move(*frame));
    }
  } catch (const std::exception& e) {
    Log(std::string("analyzer: analysis task ended: ") + e.what());
  } catch (...) {
    Log("analyzer: analysis task ended: unknown exception");
  }
}

void Analyzer::process(const Frame& frame, Workspace& work) {
  // A quarter of the pixels read once, against a scan of the whole frame: a covered lens is
  // told for almost nothing, and costs no scan while it lasts.
  if (onDark_ && TooDarkForAFace(MeasureLight(frame))) {
    work.scene.Reset();  // the first frame with a picture again is scanned
    onDark_(frame);
    return;
  }
  const ScanKind plan = skipUnchanged_ ? work.scene.Plan(frame, clock_.SteadyMs()) : ScanKind::Whole;
  // Nothing moved since the last frame scanned: its faces stand, stamped with this frame's time.
  if (plan == ScanKind::None) {
    work.result.Timestamp = clock_.WallMs();
    cb_(work.result, frame);
    return;
  }
  const long long pixels = static_cast<long long>(frame.Width) * frame.Height;
  if (frame.Width > 0 && frame.Height > 0 && frame.Gray.size() >= static_cast<std::size_t>(pixels)) {
    const GrayImage image{frame.Gray.data(), frame.Height, frame.Width, frame.Width};
    ScanParams params;
    params.MinSide = SmallestSide(frame.Height, minFaceSizeRatio_);
    params.MaxSide = std::min(frame.Width, frame.Height);
    params.ShiftFactor = kShiftFactor;
    params.ScaleFactor = kScaleFactor;
    // Something moved in part of the picture (a user talking): only the windows over it are
    // scanned, the others keep what the last frames found for them. The plan is a whole scan after
    // any frame that left the candidates out of step (another size, a frame lying about its
    // size, a dark one).
    if (plan == ScanKind::Part) {
      work.detector.Rescan(image, params, work.scene.Changed(), work.candidates);
    } else {
      work.detector.Detect(image, params, work.candidates);
    }
  } else {
    // Every frame still gets its callback; one that lies about its size is an empty scene.
    Log("analyzer: frame of " + std::to_string(frame.Gray.size()) + " bytes for " +
        std::to_string(frame.Width) + "x" + std::to_string(frame.Height) + ", nothing analysed");
    work.candidates.clear();
  }
  GroupCandidates(work.candidates, kGroupingThreshold, work.grouping, work.groups);
  SelectFaces(work.groups, work.result);
  work.result.Timestamp = clock_.WallMs();
  cb_(work.result, frame);
}

}  // namespace parivex
