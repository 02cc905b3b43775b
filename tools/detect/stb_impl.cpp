// The one translation unit that compiles stb's PNG writer (the reader is the tools' image
// library's).
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include "stb/stb_image_write.h"
