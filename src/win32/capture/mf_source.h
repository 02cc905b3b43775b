// Where a Media Foundation capture's frames come from: a camera of Media Foundation's list, or
// a video file played as a camera. Everything after the media source (the reader, the choice
// of type, the frames, the pacing, the end) is the same code for both; only this differs.
//
// A file is the closest thing to a camera that Wine offers (it lists none), so the demo and
// the tests run the real capture code on one. Unlike a camera, a file does not pace itself:
// its samples come as fast as they can be decoded, so the capture asks for each one when it
// is due by its timestamp. At its end a file either starts again or counts as a lost camera.
//
// Threads: Open on the capture's thread, inside an MfSession; the rest from any thread.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <wrl/client.h>

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error.h"
#include "core/camera/camera_error.h"

namespace parivex::win32 {

// The camera a capture opens: the one whose symbolic link is `Id`, else the one at `Device`,
// else the first (core/detect/camera_identity.h).
struct CameraTarget {
  int Device = 0;
  std::string Id;
};

struct VideoFile {
  std::filesystem::path Path;
  bool Loop = true;  // at its end, back to the start (the demo); else the end is a lost camera
};

// The frame server's sharing mode (MF_DEVSOURCE_ATTRIBUTE_FRAMESERVER_SHARE_MODE, Windows 11
// SDK, mfidl.h; mingw-w64 does not declare it). Set to 1 on a camera's activation object, the
// source is opened as one of any number of sharing instances beside the one controlling
// instance a video call opens: the call can start (and set the format, which this source then
// follows) while the filter goes on watching. Left unset or 0, the source is the controlling
// instance, and a second one fails with a sharing violation. A Windows that does not know the
// attribute ignores it, and the camera opens in control as before.
inline constexpr GUID kFrameServerShareMode = {0x44d1a9bc, 0x2999, 0x4238, {0xae, 0x43, 0x07, 0x30, 0xce, 0xb2, 0xab, 0x1b}};

class MfOrigin {
 public:
  static MfOrigin Camera(CameraTarget target) { return MfOrigin(std::move(target)); }
  static MfOrigin File(VideoFile file) { return MfOrigin(std::move(file)); }

  bool IsFile() const { return std::holds_alternative<VideoFile>(what_); }
  // A camera delivers at its own rate; a file's samples are asked for at their times.
  bool Live() const { return !IsFile(); }
  bool LoopsAtEnd() const { return IsFile() && std::get<VideoFile>(what_).Loop; }

  // For log lines: "camera 1", "camera (fichier vidéo Z:\clips\two.avi)".
  std::string Describe() const;
  // What is read: "caméra 1", "fichier vidéo Z:\clips\two.avi".
  std::string Name() const;
  // A start that failed, worded as the user's log reads it: "camera 1: <why> (caméra non
  // disponible)", "camera: fichier vidéo Z:\clips\two.avi: <why>"; with the reason the code
  // `hr` gives (core/detect/camera_problem.h), when there is one.
  CameraError Failed(const std::string& why, HRESULT hr = S_OK) const;

  // Opens the media source into `source`; on failure, why (worded by Failed). A camera is
  // chosen by its identity and opened in the frame server's sharing mode where Windows offers
  // it (see the .cpp).
  CameraError Open(Microsoft::WRL::ComPtr<IMFMediaSource>& source) const;

 private:
  explicit MfOrigin(std::variant<CameraTarget, VideoFile> what) : what_(std::move(what)) {}
  std::variant<CameraTarget, VideoFile> what_;
};

// The camera's friendly name as Windows gives it, without opening the camera; empty when it
// has none.
std::string MfFriendlyName(IMFActivate* device);

// The video capture devices Media Foundation lists, in the system's order; released with the
// list. Inside an MfSession.
class MfDeviceList {
 public:
  MfDeviceList() = default;
  MfDeviceList(const MfDeviceList&) = delete;
  MfDeviceList& operator=(const MfDeviceList&) = delete;
  ~MfDeviceList();

  Error Enumerate();
  int Count() const { return static_cast<int>(count_); }
  IMFActivate* At(int i) const { return devices_[i]; }
  // The device's symbolic link (what camera_id keeps) and friendly name; empty when absent.
  std::string Link(int i) const;
  std::string Name(int i) const;
  std::vector<std::string> Links() const;

 private:
  IMFActivate** devices_ = nullptr;
  UINT32 count_ = 0;
};

}  // namespace parivex::win32
