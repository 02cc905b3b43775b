// The tools' picture reader on any bytes: a grey picture of at most the size limit, or an
// error, never a crash, undefined behaviour or an allocation of the size a header claims.
// The limit is lowered to 4 megapixels: decoding a picture of the real limit takes seconds
// under the sanitizers, which the fuzzer would report as hangs; the checks are the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "grey_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  constexpr long long kLimit = 4'000'000;
  const Result<GreyImage> image = DecodeGreyImage(std::string_view(reinterpret_cast<const char*>(data), size), kLimit);
  if (image && static_cast<long long>(image->width) * image->height > kLimit) std::abort();
  return 0;
}
