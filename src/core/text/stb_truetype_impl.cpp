// The one translation unit that compiles stb_truetype. Only font_file.cpp calls it, and only on
// files its checks have passed: stb_truetype itself trusts every offset in a font.
#define STB_TRUETYPE_IMPLEMENTATION
// Its asserts fire on font features it skips (point-matched composite parts, unknown cmap
// formats); a damaged or unusual font must not stop the program.
#define STBTT_assert(x) ((void)0)
#include <stb/stb_truetype.h>
