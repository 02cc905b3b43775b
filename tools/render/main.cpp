// parivex-render: draws the program's pictures into files, so that a person can look at them
// and time them.
//
//   parivex-render watching --size WxH --alpha A [--matrix] [--coefficient C] [--color #RRGGBB]
//                           [--stripe-alpha S] [--repeat N] -o OUT
//   parivex-render alert --size WxH [--monitors X,Y,W,H[:X,Y,W,H]...] [--font FILE]...
//                        [--repeat N] -o OUT
//   parivex-render mirror [--frame FRAME.pgm --face CX,CY,SIZE] [--repeat N] -o OUT
//   parivex-render icons -o DIR
//
// --monitors lays the alert out on each monitor of a virtual screen: rectangles of the
// picture, relative to its top-left corner; without it one monitor covers the picture.
// FRAME is a grey camera frame: a PGM file, or any picture parivex-detect reads.
//
// OUT ending in .png is a PNG with straight alpha; ending in .rgba it is the picture's raw
// premultiplied R, G, B, A bytes, rows top to bottom. With --repeat N the picture is drawn N
// times and the median time is printed as "time<TAB>milliseconds".
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/render/mirror_picture.h"
#include "core/render/overlay_picture.h"
#include "core/render/picture_steps.h"
#include "core/render/png.h"
#include "core/text/font_search.h"
#include "grey_image.h"
#ifdef PARIVEX_HAVE_ICONS
#include "core/icons/icons.h"
#endif

namespace parivex {
namespace {

// fail prints this text only for status 2, so a wrong command line shows the usage and a failed
// read or write does not.
constexpr const char* kUsage =
    "usage:\n"
    "  parivex-render watching --size WxH --alpha A [--matrix] [--coefficient C] [--color #RRGGBB]\n"
    "                          [--stripe-alpha S] [--repeat N] -o OUT\n"
    "  parivex-render alert --size WxH [--monitors X,Y,W,H[:X,Y,W,H]...] [--font FILE]...\n"
    "                       [--repeat N] -o OUT\n"
    "  parivex-render mirror [--frame FRAME.pgm --face CX,CY,SIZE] [--repeat N] -o OUT\n"
    "  parivex-render icons -o DIR\n"
    "OUT: .png (straight alpha) or .rgba (raw premultiplied bytes)\n";

// Some defaults double as "not given": width 0 means no --size, repeat 0 means draw once without
// timing, and an empty out means no -o. parse therefore refuses zero for --size and --repeat, and
// run tests for these values later.
struct Options {
  std::string command;
  int width = 0, height = 0;
  double alpha = 0.5;
  MatrixConfig matrix{.Enabled = false};
  std::vector<std::string> fonts;
  bool fontsGiven = false;
  std::vector<PixelRect> monitors;
  std::string frame;
  std::optional<std::array<int, 3>> face;
  int repeat = 0;
  std::string out;
};

// The bytes are R, G, B, A in rows from the top, so a full picture holds width * height * 4 of
// them.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> premultiplied;
};

// Ends the process, so callers need no return after it and may use the checked value on the next
// line. Status 2 marks a command-line mistake, 1 a failure while working.
[[noreturn]] void fail(const std::string& message, int status = 1) {
  std::fprintf(stderr, "parivex-render: %s\n", message.c_str());
  if (status == 2) std::fputs(kUsage, stderr);
  std::exit(status);
}

double parseDouble(std::string_view flag, const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // end must reach the terminator, so "0.5x" is refused. Empty text needs its own test because
  // strtod then leaves end on the terminator, just as after a full parse.
  if (text.empty() || *end != '\0') fail(std::string(flag) + ": not a number: " + text, 2);
  return v;
}

int parseInt(std::string_view flag, const std::string& text) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // otherwise make a good number look bad.
  errno = 0;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || v < INT_MIN || v > INT_MAX) {
    fail(std::string(flag) + ": not an integer: " + text, 2);
  }
  return static_cast<int>(v);
}

// X,Y,W,H[:X,Y,W,H]...
std::vector<PixelRect> parseMonitors(std::string_view flag, const std::string& text) {
  std::vector<PixelRect> monitors;
  std::size_t start = 0;
  while (start <= text.size()) {
    // Without a further colon, find gives npos and min turns it into the text's length, which
    // makes the rest the last item. For "0,0,800,600:800,0,800,600" colon is 11 and then 25; start
    // becomes 12 and then 26, past the size of 25, which ends the loop. A trailing colon leaves an
    // empty item, which is refused.
    const std::size_t colon = std::min(text.find(':', start), text.size());
    const std::string one = text.substr(start, colon - start);
    std::array<int, 4> v{};
    std::size_t from = 0;
    for (int k = 0; k < 4; ++k) {
      // The fourth number takes everything to the end of the item, so a fifth value stays inside
      // it and parseInt refuses the comma.
      const std::size_t comma = k < 3 ? one.find(',', from) : one.size();
      if (comma == std::string::npos) fail(std::string(flag) + ": expected X,Y,W,H, got " + one, 2);
      v[k] = parseInt(flag, one.substr(from, comma - from));
      from = comma + 1;
    }
    if (v[2] <= 0 || v[3] <= 0) fail(std::string(flag) + ": a monitor needs a width and a height: " + one, 2);
    monitors.push_back({v[0], v[1], v[2], v[3]});
    start = colon + 1;
  }
  return monitors;
}

Options parse(int argc, char** argv) {
  if (argc < 2) fail("no command", 2);
  Options o;
  o.command = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    // Moves i onto the value, so the loop does not read it again as a flag. Each call consumes one
    // argument, so a branch must call it once and keep the result if it needs it twice.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) fail(flag + " needs a value", 2);
      return argv[++i];
    };
    if (flag == "--size") {
      const std::string v = value();
      const auto x = v.find('x');
      if (x == std::string::npos) fail("--size: expected WxH, got " + v, 2);
      o.width = parseInt(flag, v.substr(0, x));
      o.height = parseInt(flag, v.substr(x + 1));
      if (o.width <= 0 || o.height <= 0 || o.width > 32768 || o.height > 32768) fail("--size out of range: " + v, 2);
    } else if (flag == "--alpha") {
      o.alpha = parseDouble(flag, value());
    } else if (flag == "--matrix") {
      o.matrix.Enabled = true;
    } else if (flag == "--coefficient") {
      o.matrix.Coefficient = parseDouble(flag, value());
    } else if (flag == "--stripe-alpha") {
      o.matrix.StripeAlpha = parseDouble(flag, value());
    } else if (flag == "--color") {
      const std::string v = value();
      if (v.size() != 7 || v[0] != '#') fail("--color: expected #RRGGBB, got " + v, 2);
      char* end = nullptr;
      const unsigned long rgb = std::strtoul(v.c_str() + 1, &end, 16);
      if (*end != '\0') fail("--color: expected #RRGGBB, got " + v, 2);
      // Each cast keeps the low eight bits: for #FF8000 the shifts give 255, then 0xFF80 cut to
      // 128, then 0. Alpha is fixed at 255, as opacity comes from --alpha and --stripe-alpha.
      o.matrix.Color = {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                        static_cast<std::uint8_t>(rgb), 255};
    } else if (flag == "--monitors") {
      o.monitors = parseMonitors(flag, value());
    } else if (flag == "--font") {
      // Repeated --font options add up in the order given, while a repeated --monitors replaces
      // the earlier list.
      o.fonts.push_back(value());
      o.fontsGiven = true;
    } else if (flag == "--frame") {
      o.frame = value();
    } else if (flag == "--face") {
      const std::string v = value();
      std::array<int, 3> f{};
      std::size_t start = 0;
      for (int k = 0; k < 3; ++k) {
        // Same scheme as in parseMonitors: the last number runs to the end of the text, so a
        // surplus value fails in parseInt.
        const std::size_t comma = k < 2 ? v.find(',', start) : v.size();
        if (comma == std::string::npos) fail("--face: expected CX,CY,SIZE, got " + v, 2);
        f[k] = parseInt(flag, v.substr(start, comma - start));
        start = comma + 1;
      }
      o.face = f;
    } else if (flag == "--repeat") {
      o.repeat = parseInt(flag, value());
      if (o.repeat <= 0) fail("--repeat must be at least 1", 2);
    } else if (flag == "-o") {
      o.out = value();
    } else {
      fail("unknown option " + flag, 2);
    }
  }
  return o;
}

// Draws the picture `repeat` times (at least once) and prints the median time when asked.
Picture timed(const Options& o, const std::function<Picture()>& draw) {
  if (o.repeat == 0) return draw();
  std::vector<double> ms;
  Picture picture;
  for (int i = 0; i < o.repeat; ++i) {
    const auto start = std::chrono::steady_clock::now();
    // Each round replaces the picture, so the last one drawn is what gets returned and written.
    picture = draw();
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  const std::size_t n = ms.size();
  // An even count has no middle value, so the two around it are averaged: sorted times 4, 6, 9 and
  // 20 give (6 + 9) / 2 = 7.5.
  const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
  std::printf("time\t%.3f\n", median);
  return picture;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the test below also catches a write that fails only
  // then, such as on a full disk. A failed open ends up in the same test.
  f.close();
  if (!f) fail("cannot write " + path.string());
}

void writePicture(const std::string& out, const Picture& p) {
  const std::filesystem::path path(out);
  if (path.extension() == ".rgba") {
    writeBytes(path, p.premultiplied);
    return;
  }
  if (path.extension() != ".png") fail("-o: the file name must end in .png or .rgba: " + out, 2);
  Canvas straight(p.width, p.height);
  // The copy does not resize its target, so p must hold no more bytes than a canvas of p.width by
  // p.height.
  std::copy(p.premultiplied.begin(), p.premultiplied.end(), straight.Pixels().begin());
  Result<std::vector<std::uint8_t>> png = EncodePng(p.width, p.height, straight.StraightPixels());
  if (!png) fail(png.Err().Message());
  writeBytes(path, *png);
}

int run(const Options& o) {
  // Handled first because it writes a set of files into a directory and returns before the
  // single-picture steps below.
  if (o.command == "icons") {
    if (o.out.empty()) fail("icons: -o DIR is required", 2);
#ifdef PARIVEX_HAVE_ICONS
    Result<std::vector<IconFile>> files = IconFiles();
    if (!files) fail("icons: " + files.Err().Message());
    std::error_code ec;
    // A failure is not reported here; writeBytes stops the program when a file cannot be written
    // into the directory.
    std::filesystem::create_directories(o.out, ec);
    for (const IconFile& f : *files) writeBytes(std::filesystem::path(o.out) / f.name, f.bytes);
    return 0;
#else
    fail("icons: this build has no icons component");
#endif
  }
  Picture picture;
  if (o.command == "watching") {
    if (o.width == 0) fail("watching: --size is required", 2);
    picture = timed(o, [&] {
      return Picture{o.width, o.height, RenderOverlay(o.width, o.height, false, o.alpha, o.matrix)};
    });
  } else if (o.command == "alert") {
    if (o.width == 0) fail("alert: --size is required", 2);
    // Built once outside the lambda, so its construction is not part of the measured time.
    const FontSearch fonts = o.fontsGiven ? FontSearch(o.fonts) : FontSearch();
    picture = timed(o, [&] {
      // Every repeat needs a fresh canvas, since the previous one was moved into toRGBA.
      Canvas canvas(o.width, o.height);
      if (o.monitors.empty()) {
        renderAlert(canvas, o.width, o.height, fonts);
      } else {
        renderAlert(canvas, o.monitors, fonts);
      }
      return Picture{o.width, o.height, toRGBA(std::move(canvas), o.width, o.height)};
    });
  } else if (o.command == "mirror") {
    GreyImage frame;
    if (!o.frame.empty()) {
      if (!o.face) fail("mirror: --frame needs --face CX,CY,SIZE", 2);
      // The file is read before timed starts, so disk access stays out of the median; cropping
      // happens inside the lambda and is counted.
      Result<GreyImage> read = ReadGreyImage(o.frame);
      if (!read) fail(o.frame + ": " + read.Err().Message());
      frame = std::move(read).Value();
    } else if (o.face) {
      fail("mirror: --face needs --frame", 2);
    }
    picture = timed(o, [&] {
      // Stays empty without --face, and RenderMirror then draws without a crop. The checks above
      // make sure a face comes with a frame.
      std::optional<FaceCrop> crop;
      if (o.face) crop = cropFace(frame.pixels, frame.width, frame.height, (*o.face)[0], (*o.face)[1], (*o.face)[2]);
      return Picture{kMirrorWidth, kMirrorHeight, RenderMirror(kMirrorWidth, kMirrorHeight, crop)};
    });
  } else {
    fail("unknown command " + o.command, 2);
  }
  // With --repeat the printed time can be the whole result, so -o may be left out; without it a
  // missing -o is an error.
  if (!o.out.empty()) {
    writePicture(o.out, picture);
  } else if (o.repeat == 0) {
    fail(o.command + ": -o OUT is required", 2);
  }
  return 0;
}

}  // namespace
}  // namespace parivex

// parse exits by itself on a bad command line, so run sees only options that passed its checks.
int main(int argc, char** argv) { return parivex::run(parivex::parse(argc, argv)); }
