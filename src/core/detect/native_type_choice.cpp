#include "core/detect/native_type_choice.h"

#include <tuple>

#include "core/detect/frame_shape.h"

namespace parivex {
namespace {

// The order among readable subtypes of otherwise equal types: the planar and packed YUV ones
// carry the grey picture as it is; RGB costs a weighted sum per pixel.
int subtypeRank(VideoSubtype subtype) {
  switch (subtype) {
    case VideoSubtype::Nv12: return 0;
    case VideoSubtype::Yuy2: return 1;
    case VideoSubtype::I420: return 2;
    case VideoSubtype::Yv12: return 3;
    case VideoSubtype::Uyvy: return 4;
    case VideoSubtype::Rgb32: return 5;
    case VideoSubtype::Rgb24: return 6;
    case VideoSubtype::Mjpg: return 7;
    case VideoSubtype::Other: break;
  }
  return 8;
}

// Smaller is better. In order: readable without decoding; covers the asked size; among those
// that cover it, the 4:3 shape of the asked size (a wider picture is kept in its shape, at
// more columns to scan);
// how many pixels (fewest among those that cover it, most among those that do not); reaches
// the asked rate; how fast (slowest among those that reach it, fastest otherwise); the subtype.
using Score = std::tuple<int, int, int, std::int64_t, int, double, int>;

Score score(const OfferedType& t, int width, int height, int fps) {
  const bool covers = t.Width >= width && t.Height >= height;
  const std::int64_t pixels = static_cast<std::int64_t>(t.Width) * t.Height;
  // A camera that does not say its rate is taken to reach any rate: it paces itself.
  const double rate = t.RateDenominator == 0 ? 0.0 : static_cast<double>(t.RateNumerator) / t.RateDenominator;
  const bool unknownRate = t.RateDenominator == 0;
  // A rate a hair under the asked one (29.97 for 30) still reaches it.
  const bool reaches = unknownRate || rate + 0.05 >= fps;
  return Score{ReadableWithoutDecoding(t.Subtype) ? 0 : 1,
               covers ? 0 : 1,
               covers && !FourByThree(t.Width, t.Height) ? 1 : 0,
               covers ? pixels : -pixels,
               reaches ? 0 : 1,
               reaches ? rate : -rate,
               subtypeRank(t.Subtype)};
}

}  // namespace

const char* SubtypeName(VideoSubtype subtype) {
  switch (subtype) {
    case VideoSubtype::Nv12: return "NV12";
    case VideoSubtype::Yuy2: return "YUY2";
    case VideoSubtype::Uyvy: return "UYVY";
    case VideoSubtype::I420: return "I420";
    case VideoSubtype::Yv12: return "YV12";
    case VideoSubtype::Rgb32: return "RGB32";
    case VideoSubtype::Rgb24: return "RGB24";
    case VideoSubtype::Mjpg: return "MJPG";
    case VideoSubtype::Other: break;
  }
  return "?";
}

bool ReadableWithoutDecoding(VideoSubtype subtype) {
  return subtype != VideoSubtype::Mjpg && subtype != VideoSubtype::Other;
}

std::optional<std::size_t> ChooseNativeType(const std::vector<OfferedType>& offered, int width, int height,
                                            int fps) {
  std::optional<std::size_t> best;
  Score bestScore;
  for (std::size_t i = 0; i < offered.size(); ++i) {
    const OfferedType& t = offered[i];
    if (t.Subtype == VideoSubtype::Other || t.Width <= 0 || t.Height <= 0) continue;
    const Score s = score(t, width, height, fps);
    if (!best || s < bestScore) {
      best = i;
      bestScore = s;
    }
  }
  return best;
}

std::optional<DriverFormat> FormatOfSubtype(VideoSubtype subtype, int width, int height, bool bottomUp) {
  const std::int32_t topDownHeight = -static_cast<std::int32_t>(height);
  switch (subtype) {
    case VideoSubtype::Nv12: return DriverFormat{FourCc('N', 'V', '1', '2'), 12, width, height};
    case VideoSubtype::Yuy2: return DriverFormat{FourCc('Y', 'U', 'Y', '2'), 16, width, height};
    case VideoSubtype::Uyvy: return DriverFormat{FourCc('U', 'Y', 'V', 'Y'), 16, width, height};
    case VideoSubtype::I420: return DriverFormat{FourCc('I', '4', '2', '0'), 12, width, height};
    case VideoSubtype::Yv12: return DriverFormat{FourCc('Y', 'V', '1', '2'), 12, width, height};
    case VideoSubtype::Rgb32: return DriverFormat{kCompressionRgb, 32, width, bottomUp ? height : topDownHeight};
    case VideoSubtype::Rgb24: return DriverFormat{kCompressionRgb, 24, width, bottomUp ? height : topDownHeight};
    case VideoSubtype::Mjpg:
    case VideoSubtype::Other: break;
  }
  return std::nullopt;
}

VideoSubtype SubtypeOfBitmapPixelFormat(std::int32_t format) {
  switch (format) {
    case 103: return VideoSubtype::Nv12;
    case 107: return VideoSubtype::Yuy2;
    case kBitmapPixelFormatBgra8: return VideoSubtype::Rgb32;
    default: return VideoSubtype::Other;  // Gray8, Gray16, Rgba8, Rgba16, P010, Unknown
  }
}

}  // namespace parivex
