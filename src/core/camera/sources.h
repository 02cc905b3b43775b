// The two collaborators of a watching run that produce its input: the camera, which puts grey
// frames on a queue, and the analyzer, which takes them off and reports each analysed frame.
// The service reaches them through these interfaces so that tests drive it with fakes and the
// program with the webcam (Windows layer) and the face detector (core).
#pragma once

#include <memory>
#include <stop_token>

#include "core/base/channel.h"
#include "core/base/error.h"
#include "core/base/types.h"
#include "core/camera/camera_error.h"

namespace parivex {

// Lifecycle: Start begins a run and returns only once frames are flowing into Frames() or the
// start has failed (the error says why). The run ends when its stop token is stopped: the
// source then releases the device, on a thread of its own. Called by the camera keeper on its
// own thread, without holding its lock (a start waits for the first frame); a new Start may
// follow after the previous run's token was stopped.
class FrameSource {
 public:
  virtual ~FrameSource() = default;
  virtual CameraError Start(std::stop_token run) = 0;
  // Once the token of the latest run has been stopped: returns when that run has released its
  // device (the camera's light is off), so that the machine can sleep with its camera closed.
  // Called from the thread that calls Start, never while a Start runs. A source that holds no
  // device, or that releases it on the stop itself, has nothing to wait for.
  virtual void WaitReleased() {}
  // The queue the frames arrive on (capacity 4, the newest dropped when full); the same queue
  // for every run.
  virtual std::shared_ptr<Channel<Frame>> Frames() = 0;
};

// Lifecycle: Start returns at once; the analyzer then reads `frames` on a thread of its own
// until `run` is stopped, calling its callback once per frame, in order. A new Start first
// waits for the thread of the previous run (whose token must already be stopped); the
// destructor stops and joins the thread, so no analysis outlives the analyzer.
class FrameAnalyzer {
 public:
  virtual ~FrameAnalyzer() = default;
  virtual void Start(std::stop_token run, std::shared_ptr<Channel<Frame>> frames) = 0;
};

}  // namespace parivex
