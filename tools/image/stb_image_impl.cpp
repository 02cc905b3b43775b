// The one translation unit that compiles stb_image for the tools, with only the decoders that
// have held up under fuzzing: PNG, BMP and TGA, and with every allocation it makes bounded.
//
// Left out: its Netpbm reader adds up header numbers in an int without a bound (undefined
// behaviour on "P5 5555555555"; pnm.cpp reads those files itself); its JPEG reader writes
// past a Huffman table when a table announces more than 256 codes (found by tests/fuzz); and
// its GIF, PSD, HDR and PIC readers have published memory faults in this version of
// stb_image. A picture in one of those formats is refused with a message.
#include <cstdlib>

#include "stb_allocation.h"

namespace {

// stb_image sizes some buffers from what a file claims rather than from the picture: a PNG
// data chunk's length, a compressed stream that inflates a thousandfold. Past the limit the
// allocation fails, which stb_image reports as "outofmem".
void* boundedMalloc(std::size_t size) {
  return size > parivex::StbAllocationLimit() ? nullptr : std::malloc(size);
}
void* boundedRealloc(void* p, std::size_t size) {
  return size > parivex::StbAllocationLimit() ? nullptr : std::realloc(p, size);
}

}  // namespace

#define STBI_MALLOC(size) boundedMalloc(size)
#define STBI_REALLOC(p, size) boundedRealloc(p, size)
#define STBI_FREE(p) std::free(p)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include "stb/stb_image.h"
