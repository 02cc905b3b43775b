#include "core/detect/replay_camera.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/base/files.h"

namespace parivex {

ReplayCamera::ReplayCamera(std::filesystem::path file, int width, int height, int fps,
                           std::shared_ptr<Channel<Frame>> frames, Clock& clock)
    : file_(std::move(file)),
      width_(width),
      height_(height),
      periodMs_(1000 / std::clamp(fps, 1, 1000)),
      frames_(std::move(frames)),
      clock_(clock) {}

ReplayCamera::~ReplayCamera() = default;  // the jthread stops and joins the player

CameraError ReplayCamera::Start(std::stop_token run) {
  player_ = {};  // the previous run's player ends first, as a newer capture ends an older one
  Result<std::string> bytes = ReadFileBytes(file_);
  if (!bytes) return bytes.Err().Wrap("replay");
  const std::size_t frameSize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (frameSize == 0 || bytes->size() < frameSize) {
    return Error("replay: " + PathText(file_) + " holds no whole " + std::to_string(width_) + "x" +
                 std::to_string(height_) + " frame");
  }
  auto frames = std::make_shared<const std::vector<std::uint8_t>>(
      bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() / frameSize * frameSize));
  player_ = std::jthread([this, run, frames](std::stop_token stop) { play(stop, run, frames); });
  return {};
}

void ReplayCamera::play(std::stop_token stop, std::stop_token run,
                        std::shared_ptr<const std::vector<std::uint8_t>> bytes) noexcept {
  // Either token ends the run: the service's at Stop, the camera's own at a newer Start or
  // at destruction.
  std::stop_source either;
  std::stop_callback onStop(stop, [&] { either.request_stop(); });
  std::stop_callback onRun(run, [&] { either.request_stop(); });
  const std::size_t frameSize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  const std::size_t count = bytes->size() / frameSize;
  std::int64_t next = clock_.SteadyMs();
  for (std::size_t i = 0; !either.stop_requested(); i = (i + 1) % count) {
    // A frame the analyzer is done with brings its buffer back: no allocation per frame.
    std::optional<Frame> spare = frames_->TakeRecycled();
    Frame frame = spare ? std::move(*spare) : Frame{};
    frame.Width = width_;
    frame.Height = height_;
    const auto first = bytes->begin() + static_cast<std::ptrdiff_t>(i * frameSize);
    frame.Gray.assign(first, first + static_cast<std::ptrdiff_t>(frameSize));
    frames_->TrySend(std::move(frame));
    next += periodMs_;
    if (!clock_.WaitUntil(next, either.get_token())) return;
  }
}

}  // namespace parivex
