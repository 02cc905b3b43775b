// The font check on any bytes, and on what it accepts everything a picture does with a face:
// advances, kerning and drawing the alert's texts onto a canvas, at the sizes the alert uses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/text/face.h"
#include "core/text/font_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parivex;
  Result<std::shared_ptr<const FontFile>> file = FontFile::Parse(std::string(reinterpret_cast<const char*>(data), size));
  if (!file) return 0;
  const PixelRect canvas{0, 0, 1920, 1080};
  for (double px : {19.44, 28.08, 15.12}) {
    const Face face = Face::TrueType(*file, px);
    for (const char* text : {"A L E R T E   I N T R U S I O N", "REGARD INDISCRET",
                             "Quelqu'un observe votre écran — Ctrl+Maj+C pour ignorer"}) {
      (void)face.DrawCentred(text, 960, 151.2, canvas);
    }
  }
  return 0;
}
