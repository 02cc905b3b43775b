#include "core/detect/replay_camera.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <utility>

#include "core/base/files.h"
#include "core/base/log.h"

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
  std::error_code sizeErr;
  const std::uintmax_t size = std::filesystem::file_size(file_, sizeErr);
  if (sizeErr) return Error("replay: " + PathText(file_) + ": " + sizeErr.message());
  const std::size_t frameSize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  if (frameSize == 0 || size < frameSize) {
    return Error("replay: " + PathText(file_) + " holds no whole " + std::to_string(width_) + "x" +
                 std::to_string(height_) + " frame");
  }
  // Read a frame at a time as it plays, not held whole: a clip of a few seconds is megabytes
  // that a webcam never costs the program.
  auto clip = std::make_shared<std::ifstream>(file_, std::ios::binary);
  if (!*clip) return Error("replay: cannot open " + PathText(file_));
  const std::size_t count = static_cast<std::size_t>(size / frameSize);
  player_ = std::jthread([this, run, clip, count](std::stop_token stop) { play(stop, run, *clip, count); });
  return {};
}

void ReplayCamera::play(std::stop_token stop, std::stop_token run, std::ifstream& clip, std::size_t count) noexcept {
  // Either token ends the run: the service's at Stop, the camera's own at a newer Start or
  // at destruction.
  std::stop_source either;
  std::stop_callback onStop(stop, [&] { either.request_stop(); });
  std::stop_callback onRun(run, [&] { either.request_stop(); });
  const std::size_t frameSize = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  std::int64_t next = clock_.SteadyMs();
  for (std::size_t i = 0; !either.stop_requested(); i = (i + 1) % count) {
    if (i == 0) {
      clip.clear();
      clip.seekg(0);
    }
    // A frame the analyzer is done with brings its buffer back: no allocation per frame.
    std::optional<Frame> spare = frames_->TakeRecycled();
    Frame frame = spare ? std::move(*spare) : Frame{};
    frame.Width = width_;
    frame.Height = height_;
    frame.Gray.resize(frameSize);
    if (!clip.read(reinterpret_cast<char*>(frame.Gray.data()), static_cast<std::streamsize>(frameSize))) {
      // The file went or shrank while playing: the camera goes silent, as a lost one does.
      Log("replay: " + PathText(file_) + " can no longer be read; the replay ends");
      return;
    }
    frames_->TrySend(std::move(frame));
    next += periodMs_;
    if (!clock_.WaitUntil(next, either.get_token())) return;
  }
}

}  // namespace parivex
