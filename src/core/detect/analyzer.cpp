#include "core/detect/analyzer.h"

#include <exception>
#include <string>

#include "core/base/log.h"
#include "core/detect/face_cascade.h"
#include "core/detect/frame_light.h"

namespace parivex {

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
    FrameScan scan(classifier_, minFaceSizeRatio_);
    scan.SkipWhatDidNotChange(skipUnchanged_);
    Log("analyzer: scan path " + std::string(ScanPathName(scan.Path())));
    while (std::optional<Frame> frame = frames->Receive(either.get_token())) {
      process(*frame, scan);
      // Its buffer goes back to the camera, which fills it with a later frame.
      frames->Recycle(std::move(*frame));
    }
  } catch (const std::exception& e) {
    Log(std::string("analyzer: analysis task ended: ") + e.what());
  } catch (...) {
    Log("analyzer: analysis task ended: unknown exception");
  }
}

void Analyzer::process(const Frame& frame, FrameScan& scan) {
  // A quarter of the pixels read once, against a scan of the whole frame: a covered lens is
  // told for almost nothing, and costs no scan while it lasts.
  if (onDark_ && TooDarkForAFace(MeasureLight(frame))) {
    scan.Reset();  // the first frame with a picture again is scanned whole
    onDark_(frame);
    return;
  }
  // The faces are the scan's own, reused from frame to frame; the callback gets them stamped
  // with this frame's time.
  DetectionInput& faces = scan.Faces(frame, clock_.SteadyMs());
  faces.Timestamp = clock_.WallMs();
  cb_(faces, frame);
}

}  // namespace parivex
