// Every camera Media Foundation lists, with its name and its native modes, for the diagnostic
// report, looked at without a stream being started: the camera's activation object gives a
// media source (asked in the frame server's sharing mode, as the capture asks), a source
// reader lists the first video stream's native types, and both are shut down. No frame is
// asked for, so a camera that another program (or a running copy of this one) uses goes on as
// it was; a camera that cannot be opened is reported with the reason Windows gives.
//
// Threads: inside an MfSession on the calling thread; may take as long as each camera's
// driver takes to open (never call it from a window's thread).
#pragma once

#include <windows.h>
#include <mfidl.h>

#include <vector>

#include "core/base/error.h"
#include "core/camera/camera_error.h"
#include "core/diagnostic/diagnostic_snapshot.h"
#include "win32/capture/mf_source.h"

namespace parivex::win32 {

// The cameras of `devices`, in its order; each one's mode chosen as the capture would choose
// it for frames of width × height at `fps`.
std::vector<CameraFacts> ReadMfCameraFacts(const MfDeviceList& devices, int width, int height, int fps);

// One camera of the list, at `index`: the same look, alone (the diagnostic runs each on a
// worker of its own, since a driver may never answer).
CameraFacts ReadMfCameraFactsOf(IMFActivate* device, int index, int width, int height, int fps);

// The native types of a media source's first video stream, in the source's order, through a
// source reader that reads nothing; a failure carries the reason its code gives (a camera in
// use, blocked). The source stays open; the caller shuts it down.
CameraError NativeTypesOf(IMFMediaSource* source, std::vector<OfferedType>& modes);

}  // namespace parivex::win32
