// The values that travel between the camera, the analyzer, the state machine, the service
// and the windows.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace parivex {

// One face window found by the detector, in frame pixels.
struct FaceBox {
  int CenterX = 0;  // column of the window's centre
  int CenterY = 0;  // row of the window's centre
  int Size = 0;     // side of the square window
  friend bool operator==(const FaceBox&, const FaceBox&) = default;
};

// The result of analysing one frame.
struct DetectionInput {
  int FaceCount = 0;
  float MaxScore = 0.0f;        // best face score, 0 when there is none
  std::int64_t Timestamp = 0;   // ms since the Unix epoch, when the analysis ended
  std::vector<FaceBox> Faces;   // in the detector's grouping order
  // How many of Faces stand at a place the watch ignores (a photograph, an acknowledged
  // onlooker): set by the watch service for the preferences window; 0 from the analyzer.
  int Ignored = 0;
  friend bool operator==(const DetectionInput&, const DetectionInput&) = default;
};

// One camera frame of 8-bit luminance, top row first, row stride Width. Each frame owns its
// buffer; nobody writes it after the camera has sent it.
struct Frame {
  std::vector<std::uint8_t> Gray;
  int Width = 0;
  int Height = 0;
};

enum class State { Inactive, Watching, Alert, AutoPaused };

// "inactive", "watching", "alert", "auto_paused": the names the tray and the log use.
std::string_view StateName(State state);

struct StateData {
  ::parivex::State State = ::parivex::State::Inactive;
  std::int64_t At = 0;  // wall-clock ms since the Unix epoch of the change; information only
  // In "auto_paused": the pause holds only for want of the camera, which is being tried again.
  bool WaitingForCamera = false;
  friend bool operator==(const StateData&, const StateData&) = default;
};

// System events. Codes outside this list are accepted and ignored by their receiver.
enum Event : int {
  EventBatteryLow = 0,
  EventBatteryOk = 1,
  EventSuspend = 2,
  EventResume = 3,  // the machine woke with the user at it, not an unattended wake
  EventSessionLock = 4,
  EventSessionUnlock = 5,
  EventDisplayOff = 6,  // the console's screen went dark (Modern Standby sends it in place of a suspend)
  EventDisplayOn = 7,   // the screen lit again, dimmed counting as lit
  EventSessionDisconnect = 8,  // the session left the screen it was shown on (console or remote)
  EventSessionConnect = 9,
};

}  // namespace parivex
