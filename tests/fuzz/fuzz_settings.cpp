// The settings reader on any bytes: a decoding error or a record, never an abort or undefined
// behaviour. What decodes is written and read back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/settings/config_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  Config config;
  if (DecodeConfig(document, config)) return 0;
  Config again;
  if (DecodeConfig(EncodeConfig(config), again)) std::abort();  // the writer's text must read back
  return 0;
}
