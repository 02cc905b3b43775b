// Turns the frames of a capture driver into the grey Frames the analyzer reads.
//
// A driver is asked for 24-bit bottom-up frames of the camera's size, but many webcams refuse
// and deliver what they natively make: 32-bit RGB, packed 4:2:2 YUV (YUY2, UYVY), planar 4:2:0
// YUV (NV12, I420, YV12) or compressed MJPG, sometimes at another size. Read as 24-bit RGB,
// those frames are noise in which the detector silently finds nothing. So the capture reads
// the format the driver actually uses once, builds a FrameReader for it, and every frame is
// turned into grey by its real layout and brought to the asked size.
//
// Kept apart from the Windows capture code so that every layout is tested natively. Pure:
// a FrameReader is immutable once built and may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/base/error.h"
#include "core/base/types.h"

namespace parivex {

// The fields of the driver's bitmap header that say how its frames are laid out.
struct DriverFormat {
  std::uint32_t Compression = 0;  // 0 plain RGB, 3 RGB with bit fields, otherwise a FourCC
  std::uint16_t BitCount = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;  // RGB: positive for bottom-up rows, negative for top-down
};

inline constexpr std::uint32_t kCompressionRgb = 0;
inline constexpr std::uint32_t kCompressionBitFields = 3;

// The FourCC code of four characters, first character in the lowest byte.
constexpr std::uint32_t FourCc(char a, char b, char c, char d) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(a)) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// "MJPG 640x480", "RGB16 320x240": how a format is named in log lines. Bytes of a FourCC
// that are not printable are written as hexadecimal.
std::string DescribeFormat(const DriverFormat& format);

// How the luminance of one frame layout is read.
enum class PixelLayout {
  Bgr24,   // blue, green, red; rows padded to a multiple of 4 bytes
  Bgr32,   // blue, green, red, unused
  Yuy2,    // Y0 U Y1 V per pair of pixels
  Uyvy,    // U Y0 V Y1 per pair of pixels
  Planar,  // a plane of one luma byte per pixel first (NV12, I420, YV12), chroma after it
};

class FrameReader {
 public:
  // A reader of the driver's frames giving grey frames of outWidth × outHeight. Fails, with a
  // message naming the format, for a layout it cannot read (MJPG, 16-bit RGB, palettes, ...)
  // or a size that is not positive or past 16384 pixels a side.
  // `stride` is the number of bytes from one source row (of the luma plane, for a planar
  // layout) to the next when the capture interface says so (a buffer's pitch, a media type's
  // default stride); 0 takes the layout's own packing. A stride shorter than a row, or past
  // 64 KiB per pixel of width, is refused: it would make rows overlap or point anywhere.
  static Result<FrameReader> For(const DriverFormat& format, int outWidth, int outHeight,
                                 std::size_t stride = 0);

  // One driver frame as a grey frame, top row first, not mirrored. The source is scaled to
  // the output size by nearest pixel when the two differ. Reading stops at the first output
  // row whose source row lies beyond `bytesUsed`, and the rest stays black; as the top output
  // row of a bottom-up layout comes from the end of the buffer, a short buffer of such a
  // layout gives an all-black frame, which is still a frame.
  // No frame at all when there is no data (null pointer, zero bytes).
  std::optional<Frame> Read(const std::uint8_t* data, std::size_t bytesUsed) const;
  // The same into `into`, whose buffer is reused when it is large enough (a frame the analyzer
  // handed back: a camera's frames then cost no allocation); false, `into` as it was, when there
  // is no data.
  bool Read(const std::uint8_t* data, std::size_t bytesUsed, Frame& into) const;

  PixelLayout Layout() const { return layout_; }

 private:
  FrameReader() = default;

  PixelLayout layout_ = PixelLayout::Bgr24;
  int outWidth_ = 0;
  int outHeight_ = 0;
  std::size_t stride_ = 0;    // bytes from one source row to the next
  std::size_t rowBytes_ = 0;  // bytes of a source row that are read (no padding)
  bool sameWidth_ = false;    // every source column is read, in order
  // Byte offset in the buffer of the source row each output row reads.
  std::vector<std::size_t> rowStart_;
  // Byte offset within its row of the pixel each output column reads.
  std::vector<std::size_t> columnOffset_;
};

// The driver's 24-bit bottom-up frame of exactly width × height, as the driver was asked for:
// grey = (77 red + 150 green + 29 blue) >> 8. No frame when the size is not positive.
std::optional<Frame> ConvertBgrFrame(const std::uint8_t* data, std::size_t bytesUsed, int width,
                                     int height);

}  // namespace parivex
