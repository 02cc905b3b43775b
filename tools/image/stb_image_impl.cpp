// The one translation unit that compiles stb_image for the tools, with only the decoders that
// have held up under fuzzing: PNG, BMP and TGA.
//
// Left out: its Netpbm reader adds up header numbers in an int without a bound (undefined
// behaviour on "P5 5555555555"; grey_image.cpp reads those files itself); its JPEG reader
// writes past a Huffman table when a table announces more than 256 codes (found by
// tests/fuzz); and its GIF, PSD, HDR and PIC readers have published memory faults in this
// version of stb_image. A picture in one of those formats is refused with a message.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include "stb/stb_image.h"
