#include "core/detect/frame_conversion.h"

#include <algorithm>
#include <cstdio>

namespace parivex {
namespace {

// Larger than any webcam frame, small enough that no size or offset computed from it can
// overflow.
constexpr std::int64_t kMaxSide = 16384;
// Bytes from one row to the next, at most: 64 KiB per pixel of the widest frame.
constexpr std::size_t kMaxStride = static_cast<std::size_t>(kMaxSide) << 16;

struct LayoutInfo {
  PixelLayout layout;
  std::size_t bytesPerPixel;  // source bytes from one pixel's luma to the next
  std::size_t lumaOffset;     // the luma byte's place within a pixel (or pixel pair)
};

std::optional<LayoutInfo> layoutOf(const DriverFormat& f) {
  switch (f.Compression) {
    case kCompressionRgb:
      if (f.BitCount == 24) return LayoutInfo{PixelLayout::Bgr24, 3, 0};
      if (f.BitCount == 32) return LayoutInfo{PixelLayout::Bgr32, 4, 0};
      return std::nullopt;
    case kCompressionBitFields:
      // 32-bit bit fields from a capture driver are the standard 8-8-8 masks.
      if (f.BitCount == 32) return LayoutInfo{PixelLayout::Bgr32, 4, 0};
      return std::nullopt;
    case FourCc('Y', 'U', 'Y', '2'):
    case FourCc('Y', 'U', 'Y', 'V'):
    case FourCc('Y', 'U', 'N', 'V'):
      return LayoutInfo{PixelLayout::Yuy2, 2, 0};
    case FourCc('U', 'Y', 'V', 'Y'):
    case FourCc('U', 'Y', 'N', 'V'):
      return LayoutInfo{PixelLayout::Uyvy, 2, 1};
    case FourCc('N', 'V', '1', '2'):
    case FourCc('I', '4', '2', '0'):
    case FourCc('I', 'Y', 'U', 'V'):
    case FourCc('Y', 'V', '1', '2'):
      return LayoutInfo{PixelLayout::Planar, 1, 0};
    default:
      return std::nullopt;
  }
}

bool isRgb(PixelLayout layout) { return layout == PixelLayout::Bgr24 || layout == PixelLayout::Bgr32; }

std::uint8_t luma(const std::uint8_t* bgr) {
  const unsigned blue = bgr[0], green = bgr[1], red = bgr[2];
  return static_cast<std::uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
}

// A row read pixel by pixel, at the source's own width: the common case, kept free of the
// column table so that the compiler can vectorise it.
template <std::size_t kStep, std::size_t kOffset, bool kRgb>
void readRow(const std::uint8_t* row, std::uint8_t* grey, std::size_t w) {
  for (std::size_t c = 0; c < w; ++c) {
    const std::uint8_t* p = row + kStep * c + kOffset;
    grey[c] = kRgb ? luma(p) : *p;
  }
}

}  // namespace

std::string DescribeFormat(const DriverFormat& f) {
  std::string name;
  if (f.Compression == kCompressionRgb || f.Compression == kCompressionBitFields) {
    name = "RGB" + std::to_string(f.BitCount);
  } else {
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = static_cast<unsigned char>(f.Compression >> (8 * i));
      if (c >= 0x20 && c < 0x7f) {
        name += static_cast<char>(c);
      } else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", c);
        name += hex;
      }
    }
  }
  return name + " " + std::to_string(f.Width) + "x" + std::to_string(f.Height);
}

Result<FrameReader> FrameReader::For(const DriverFormat& format, int outWidth, int outHeight,
                                     std::size_t stride) {
  const std::optional<LayoutInfo> info = layoutOf(format);
  if (!info) return Error("format " + DescribeFormat(format) + " not readable");
  const std::int64_t srcW = format.Width;
  // Only RGB rows follow the sign of the height; YUV frames are top-down either way.
  const bool bottomUp = isRgb(info->layout) && format.Height > 0;
  const std::int64_t srcH = format.Height < 0 ? -static_cast<std::int64_t>(format.Height) : format.Height;
  if (srcW <= 0 || srcH <= 0 || srcW > kMaxSide || srcH > kMaxSide || outWidth <= 0 ||
      outHeight <= 0 || outWidth > kMaxSide || outHeight > kMaxSide) {
    return Error("frame size " + DescribeFormat(format) + " to " + std::to_string(outWidth) +
                 "x" + std::to_string(outHeight) + " not readable");
  }

  FrameReader reader;
  reader.layout_ = info->layout;
  reader.outWidth_ = outWidth;
  reader.outHeight_ = outHeight;
  const std::size_t w = static_cast<std::size_t>(srcW);
  switch (info->layout) {
    case PixelLayout::Bgr24:
      reader.rowBytes_ = 3 * w;
      reader.stride_ = (3 * w + 3) / 4 * 4;
      break;
    case PixelLayout::Bgr32:
      reader.rowBytes_ = reader.stride_ = 4 * w;
      break;
    case PixelLayout::Yuy2:
    case PixelLayout::Uyvy:
      // Whole pixel pairs: an odd last pixel still comes with its pair's chroma bytes.
      reader.rowBytes_ = 2 * w;
      reader.stride_ = (w + 1) / 2 * 4;
      break;
    case PixelLayout::Planar:
      reader.rowBytes_ = reader.stride_ = w;
      break;
  }
  if (stride != 0) {
    // Rows may carry padding the layout does not imply (an aligned pitch), never less than
    // the row itself. The bound keeps row × stride far from overflow.
    if (stride < reader.rowBytes_ || stride > kMaxStride) {
      return Error("stride " + std::to_string(stride) + " for " + DescribeFormat(format) + " not readable");
    }
    reader.stride_ = stride;
  }

  // Nearest source pixel to the centre of each output pixel; the identity at equal sizes.
  const auto nearest = [](std::int64_t i, std::int64_t src, std::int64_t out) {
    return static_cast<std::size_t>((2 * i + 1) * src / (2 * out));
  };
  reader.rowStart_.resize(static_cast<std::size_t>(outHeight));
  for (int r = 0; r < outHeight; ++r) {
    const std::size_t fromTop = nearest(r, srcH, outHeight);
    const std::size_t row = bottomUp ? static_cast<std::size_t>(srcH) - 1 - fromTop : fromTop;
    reader.rowStart_[static_cast<std::size_t>(r)] = row * reader.stride_;
  }
  reader.sameWidth_ = srcW == outWidth;
  reader.columnOffset_.resize(static_cast<std::size_t>(outWidth));
  for (int c = 0; c < outWidth; ++c) {
    reader.columnOffset_[static_cast<std::size_t>(c)] =
        nearest(c, srcW, outWidth) * info->bytesPerPixel + info->lumaOffset;
  }
  return reader;
}

std::optional<Frame> FrameReader::Read(const std::uint8_t* data, std::size_t bytesUsed) const {
  Frame frame;
  if (!Read(data, bytesUsed, frame)) return std::nullopt;
  return frame;
}

bool FrameReader::Read(const std::uint8_t* data, std::size_t bytesUsed, Frame& frame) const {
  if (data == nullptr || bytesUsed == 0) return false;
  frame.Width = outWidth_;
  frame.Height = outHeight_;
  const std::size_t w = static_cast<std::size_t>(outWidth_);
  frame.Gray.resize(w * static_cast<std::size_t>(outHeight_));
  std::uint8_t* grey = frame.Gray.data();
  for (const std::size_t start : rowStart_) {
    // Rows are read in the order of the picture; the first one the buffer lacks ends the
    // reading, so a bottom-up frame too short for its top row stays wholly black.
    if (bytesUsed < start + rowBytes_) break;
    const std::uint8_t* row = data + start;
    if (sameWidth_) {
      switch (layout_) {
        case PixelLayout::Bgr24: readRow<3, 0, true>(row, grey, w); break;
        case PixelLayout::Bgr32: readRow<4, 0, true>(row, grey, w); break;
        case PixelLayout::Yuy2: readRow<2, 0, false>(row, grey, w); break;
        case PixelLayout::Uyvy: readRow<2, 1, false>(row, grey, w); break;
        case PixelLayout::Planar: readRow<1, 0, false>(row, grey, w); break;
      }
    } else if (isRgb(layout_)) {
      for (std::size_t c = 0; c < w; ++c) grey[c] = luma(row + columnOffset_[c]);
    } else {
      for (std::size_t c = 0; c < w; ++c) grey[c] = row[columnOffset_[c]];
    }
    grey += w;
  }
  // The rows the buffer lacked, black: the reused buffer holds an older frame's.
  std::fill(grey, frame.Gray.data() + frame.Gray.size(), std::uint8_t{0});
  return true;
}

std::optional<Frame> ConvertBgrFrame(const std::uint8_t* data, std::size_t bytesUsed, int width,
                                     int height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  Result<FrameReader> reader = FrameReader::For(
      DriverFormat{kCompressionRgb, 24, width, height}, width, height);
  if (!reader) return std::nullopt;
  return reader->Read(data, bytesUsed);
}

}  // namespace parivex
