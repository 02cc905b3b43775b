#include "grey_image.h"

#include <climits>
#include <cstdint>
#include <string>
#include <system_error>

#include "core/base/files.h"
#include "stb/stb_image.h"
#include "stb_allocation.h"

namespace parivex {
namespace {

thread_local std::size_t stbLimit = SIZE_MAX;

// A PNG is a signature and chunks: length, type, data, checksum. stb_image allocates a data
// chunk's claimed length before reading it, so every chunk must lie within the file.
Error checkPngChunks(std::string_view bytes) {
  constexpr std::size_t kSignature = 8, kFrame = 12;
  std::size_t at = kSignature;
  while (at < bytes.size()) {
    if (bytes.size() - at < kFrame) return Error("damaged PNG: a chunk is cut short");
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::size_t length = std::size_t{p[0]} << 24 | std::size_t{p[1]} << 16 | std::size_t{p[2]} << 8 | p[3];
    if (length > bytes.size() - at - kFrame) return Error("damaged PNG: a chunk runs past the end of the file");
    if (std::string_view(bytes.data() + at + 4, 4) == "IEND") break;
    at += kFrame + length;
  }
  return {};
}

bool looksLikePnm(std::string_view bytes) {
  return bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7';
}

std::string size(long long w, long long h) { return std::to_string(w) + " × " + std::to_string(h); }

}  // namespace

std::size_t StbAllocationLimit() { return stbLimit; }
StbAllocationScope::StbAllocationScope(std::size_t limit) : previous_(stbLimit) { stbLimit = limit; }
StbAllocationScope::~StbAllocationScope() { stbLimit = previous_; }

Result<GreyImage> DecodeGreyImage(std::string_view bytes, long long maxPixels) {
  if (looksLikePnm(bytes)) return DecodePnm(bytes, maxPixels);
  if (bytes.size() > INT_MAX) return Error("file too large for an image");
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  // The size from the header first: a few bytes can announce a picture of gigabytes, which
  // stb_image would allocate (and zero-fill) before finding the data missing.
  if (bytes.substr(0, 8) == "\x89PNG\r\n\x1a\n") {
    if (Error e = checkPngChunks(bytes)) return e;
  }
  int w = 0, h = 0, channels = 0;
  const bool known = [&] {
    const StbAllocationScope headerOnly(1u << 20);
    return stbi_info_from_memory(data, length, &w, &h, &channels) != 0;
  }();
  if (!known) {
    return Error(std::string("cannot read the image (") + stbi_failure_reason() +
                 "; the tools read PNG, BMP, TGA, PGM and PPM files)");
  }
  if (w <= 0 || h <= 0) return Error("image size out of range: " + size(w, h));
  const long long pixels = static_cast<long long>(w) * h;
  if (pixels > maxPixels) {
    return Error("image too large: " + size(w, h) + " pixels (at most " + std::to_string(maxPixels / 1'000'000) +
                 " megapixels are read)");
  }
  if (pixels > kMaxPixelsPerByte * static_cast<long long>(bytes.size())) {
    return Error("image too large for its file: " + size(w, h) + " pixels in " + std::to_string(bytes.size()) +
                 " bytes (a truncated file?)");
  }
  // The picture at 16 bits per channel in four channels, its rows' filter bytes, and room for
  // the small tables; nothing stb_image needs for a picture of this size is larger.
  const StbAllocationScope bound(static_cast<std::size_t>(pixels) * 8 + static_cast<std::size_t>(h) * 8 + (1u << 20));
  int lw = 0, lh = 0;
  stbi_uc* decoded = stbi_load_from_memory(data, length, &lw, &lh, &channels, 0);
  if (decoded == nullptr) return Error(std::string("cannot read the image (") + stbi_failure_reason() + ")");
  GreyImage image;
  if (lw != w || lh != h || channels < 1 || channels > 4) {
    stbi_image_free(decoded);
    return Error("cannot read the image (its header and its pixels disagree)");
  }
  image.width = w;
  image.height = h;
  image.pixels.resize(static_cast<std::size_t>(pixels));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const stbi_uc* p = decoded + i * static_cast<std::size_t>(channels);
    image.pixels[i] = channels >= 3 ? static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2]) >> 8) : p[0];
  }
  stbi_image_free(decoded);
  return image;
}

Result<GreyImage> ReadGreyImage(const std::filesystem::path& path) {
  // stb_image takes an int length; the largest picture read fits well below it.
  std::error_code ec;
  const std::uintmax_t bytes = std::filesystem::file_size(path, ec);
  if (!ec && bytes > INT_MAX) return Error("file too large for an image: " + std::to_string(bytes) + " bytes");
  Result<std::string> content = ReadFileBytes(path);
  if (!content) return content.Err();
  return DecodeGreyImage(*content);
}

}  // namespace parivex
