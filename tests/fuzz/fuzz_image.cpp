// The tools' picture reader on any bytes: a grey picture of at most the size limit, or an
// error, never a crash, undefined behaviour or an allocation of the size a header claims.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "grey_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  const Result<GreyImage> image = DecodeGreyImage(std::string_view(reinterpret_cast<const char*>(data), size));
  if (image && static_cast<long long>(image->width) * image->height > kMaxImagePixels) std::abort();
  return 0;
}
