// The one translation unit that compiles stb_truetype. Only font_file.cpp calls it, and only on
// files its checks have passed: stb_truetype itself trusts every offset in a font.
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
