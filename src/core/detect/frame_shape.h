// The size of the grey frames a camera's picture becomes.
//
// The cascade was trained on faces of their true proportions. A picture squeezed into a
// shape it does not have makes faces narrower than the cascade knows, and the small, distant
// ones (the onlookers) are lost first or found twice. So the picture keeps its shape: 240 rows,
// and as many columns as its proportions give (320 for 4:3, 427 for 16:9).
//
// Pure; any thread.
#pragma once

namespace parivex {

inline constexpr int kFrameHeight = 240;

struct FrameSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const FrameSize&, const FrameSize&) = default;
};

// The frame a picture of width × height becomes: `height` rows, the width in proportion,
// rounded to the nearest column (halves up). A picture wider than 4:1, which no camera makes,
// is held to 4:1, and one taller than 1:4 to one column in four rows; a size that is not
// positive gives the 4:3 frame.
FrameSize KeptShape(int width, int height, int outHeight = kFrameHeight);

// The frames a capture interface is asked to scale a picture of width × height to, before the
// frame reader makes them the kept shape: that shape with its width rounded up to an even
// number, as 4:2:0 frames (NV12) need. 1920 × 1080 gives 428 × 240; 640 × 480 gives 320 × 240.
FrameSize ScaledCaptureSize(int width, int height, int outHeight = kFrameHeight);

// Whether a picture has the 4:3 shape of the analyzer's classic 320 × 240.
bool FourByThree(int width, int height);

}  // namespace parivex
