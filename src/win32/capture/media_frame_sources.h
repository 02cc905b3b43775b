// The cameras MediaCapture can read, as the frame server groups them: one candidate per frame
// source group that has a colour video source, with the symbolic link of that source's device
// (what camera_id keeps) and the group's name.
//
// A group gathers the sources of one device (a webcam's colour stream, an IR sensor, a depth
// camera) that can be used together. Its colour source of record type is preferred, the stream
// video calls read; a preview-only one serves otherwise.
//
// Threads: on a thread inside a RuntimeScope of the multithreaded apartment (a capture thread);
// FindFrameSources waits for the runtime and may take a second.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "core/base/error.h"
#include "win32/base/winrt.h"
#include "win32/capture/media_capture_abi.h"

namespace parivex::win32 {

struct FrameSourceCandidate {
  abi::Ref<mcabi::MediaFrameSourceGroup> Group;
  std::wstring SourceId;  // the colour source's Id, its key in MediaCapture.FrameSources
  std::string Link;       // its device's Id: the symbolic link, as Media Foundation lists it
  std::string Name;       // the group's display name
};

// Every frame source group with a colour video source, in the runtime's order. The error says
// why MediaCapture cannot be used (its classes missing: Wine, N editions), or that `stop` was
// set; an empty list means the runtime knows no camera.
Result<std::vector<FrameSourceCandidate>> FindFrameSources(HANDLE stop, DWORD timeoutMs);

}  // namespace parivex::win32
