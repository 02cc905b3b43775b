// Which of the frame types a camera offers the capture asks for.
//
// A camera lists its native types (subtype, size, frame rate): often a dozen sizes from
// 160 × 120 to 1920 × 1080, each in YUV and in MJPG, at 5 to 60 frames a second. The analyzer
// wants grey frames 240 rows high, in the camera's own shape (frame_shape.h), at the
// configured rate. The best type is one whose first plane the frame reader turns into grey
// directly (no decoding), whose size covers 320 × 240, of the same 4:3 shape when the camera
// has one, with as few pixels as possible (the smaller sizes lose detail, the larger ones cost
// bandwidth and CPU for nothing), and whose rate is the lowest one still at or above the
// configured rate. MJPG is taken only when nothing else is offered: the capture interface
// then decodes it.
//
// Pure: no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/detect/frame_conversion.h"

namespace parivex {

enum class VideoSubtype { Nv12, Yuy2, Uyvy, I420, Yv12, Rgb32, Rgb24, Mjpg, Other };

// One native type of a camera, as its capture interface lists it.
struct OfferedType {
  VideoSubtype Subtype = VideoSubtype::Other;
  int Width = 0;
  int Height = 0;
  // Frames a second as a fraction; a denominator of 0 means the camera does not say.
  std::uint32_t RateNumerator = 0;
  std::uint32_t RateDenominator = 0;
};

// "NV12", "MJPG", "RGB32", "?" for Other: for log lines.
const char* SubtypeName(VideoSubtype subtype);

// Whether the frame reader reads this subtype's frames without a decoder.
bool ReadableWithoutDecoding(VideoSubtype subtype);

// The position in `offered` of the type to ask for, for frames of width × height at `fps`
// frames a second; none when no type has a subtype the capture can use (readable directly,
// or MJPG) and a positive size. Ties go to the first offered: the camera lists its preferred
// types first.
std::optional<std::size_t> ChooseNativeType(const std::vector<OfferedType>& offered, int width, int height,
                                            int fps);

// The subtype of a Windows.Graphics.Imaging.BitmapPixelFormat, the format of the SoftwareBitmap
// a MediaCapture frame carries: NV12 (103), YUY2 (107) and BGRA8 (87, read as 32-bit RGB) are
// read directly; every other format (Other) is converted to BGRA8 first.
inline constexpr std::int32_t kBitmapPixelFormatBgra8 = 87;
VideoSubtype SubtypeOfBitmapPixelFormat(std::int32_t format);

// The frame layout of a readable subtype at a size, for FrameReader. RGB types are top-down
// unless the capture interface reports a negative stride (bottom-up rows), which the caller
// tells with `bottomUp`. None for MJPG and Other.
std::optional<DriverFormat> FormatOfSubtype(VideoSubtype subtype, int width, int height, bool bottomUp);

}  // namespace parivex
