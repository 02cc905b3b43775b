// The one translation unit that compiles stb_image for the tools. Its Netpbm reader is left
// out: it adds up header numbers in an int without a bound (undefined behaviour on a file
// that says "P5 5555555555"); grey_image.cpp reads those files itself.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_PNM
#include "stb/stb_image.h"
