// The statistics reader on any bytes: figures or an error, never a crash or undefined
// behaviour; whatever it fills, the writer can write.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/stats/stats_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  Data figures;
  (void)DecodeStats(std::string_view(reinterpret_cast<const char*>(data), size), figures);
  (void)EncodeStats(figures);
  return 0;
}
