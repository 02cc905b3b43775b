// A camera that fails as a real one does, on a schedule, for the demo and the end-to-end tests
// of the replay program: the camera is lost START after the wrapper was made, and every start
// fails until START + LENGTH, after which the camera it wraps works again.
//
// Lifecycle: made with the camera it wraps and the loss report of the watch camera; the loss
// is reported once, at START, from a timer's thread of its own, if a capture runs then.
// Threads: as the camera it wraps.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

#include "core/base/clock.h"
#include "core/base/timer.h"
#include "core/camera/sources.h"

namespace parivex {

class SimulatedOutage final : public FrameSource {
 public:
  SimulatedOutage(std::unique_ptr<FrameSource> camera, std::int64_t startMs, std::int64_t lengthMs,
                  std::function<void(const CameraError&)> onLost, Clock& clock = SystemClock());
  ~SimulatedOutage() override;
  SimulatedOutage(const SimulatedOutage&) = delete;
  SimulatedOutage& operator=(const SimulatedOutage&) = delete;

  // During the outage: "camera 0: panne simulée (caméra non disponible)".
  CameraError Start(std::stop_token run) override;
  std::shared_ptr<Channel<Frame>> Frames() override { return camera_->Frames(); }
  void WaitReleased() override { camera_->WaitReleased(); }

 private:
  void lose() noexcept;

  const std::unique_ptr<FrameSource> camera_;
  const std::int64_t startMs_, endMs_;
  const std::function<void(const CameraError&)> onLost_;
  Clock& clock_;
  const std::int64_t origin_;

  std::mutex mu_;
  std::optional<std::stop_source> inner_;  // the running capture's own stop, which the loss raises
  std::optional<std::stop_callback<std::function<void()>>> chained_;  // the caller's stop raises it too
  std::unique_ptr<Timer> timer_;  // last: its callback ends before the rest goes
};

}  // namespace parivex
