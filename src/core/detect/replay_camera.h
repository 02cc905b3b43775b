// ReplayCamera: a camera that plays recorded grey frames instead of a webcam's, for the demo
// program and the end-to-end tests (Wine has no webcam). The file holds raw frames of
// width × height bytes back to back, top row first; they are played in order, looped, at the
// given rate, onto the frame queue as a camera would put them (dropped when the queue is full).
//
// Lifecycle: Start opens the file (an error when it cannot be opened or holds no whole frame),
// begins playing from the first frame and returns; the frames are read one at a time as they
// are played. Playing ends when the run's token stops, at the next Start, when the camera is
// destroyed, or when the file can no longer be read (logged).
// Threads: Start and the destructor may be called from any thread; frames are played on a
// thread of the camera's own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stop_token>
#include <thread>

#include "core/base/channel.h"
#include "core/base/clock.h"
#include "core/camera/sources.h"

namespace parivex {

class ReplayCamera final : public FrameSource {
 public:
  ReplayCamera(std::filesystem::path file, int width, int height, int fps,
               std::shared_ptr<Channel<Frame>> frames, Clock& clock = SystemClock());
  ~ReplayCamera() override;
  ReplayCamera(const ReplayCamera&) = delete;
  ReplayCamera& operator=(const ReplayCamera&) = delete;

  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return frames_; }

 private:
  void play(std::stop_token stop, std::stop_token run, std::ifstream& clip, std::size_t count) noexcept;

  const std::filesystem::path file_;
  const int width_, height_, periodMs_;
  const std::shared_ptr<Channel<Frame>> frames_;
  Clock& clock_;
  std::jthread player_;
};

}  // namespace parivex
