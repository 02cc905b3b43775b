// parivex-detect: runs the program's face detector on pictures and raw grey clips, to see what
// the program would see and to check the detector against recorded results.
//
//   parivex-detect [--min-side N] [--candidates] [--repeat N] [--annotate OUT.png] [--path NAME] IMAGE...
//   parivex-detect [--min-side N] --raw WIDTH HEIGHT CLIP...
//
// Tab-separated lines on standard output (see usage()); a failure costs its own item only:
// one line on standard error, the other items still processed, exit status 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/detect/analyzer.h"
#include "core/detect/detector.h"
#include "core/detect/face_cascade.h"
#include "core/detect/grouping.h"
#include "core/detect/scan_path.h"
#include "grey_image.h"
#include "stb/stb_image_write.h"

namespace parivex {
namespace {

constexpr const char* kUsage =
    "usage: parivex-detect [--min-side N] [--candidates] [--repeat N] [--annotate OUT.png] [--path NAME] IMAGE...\n"
    "       parivex-detect [--min-side N] --raw WIDTH HEIGHT CLIP...\n"
    "options:\n"
    "  --min-side N     smallest window side (default 20); the largest is min(width, height)\n"
    "  --candidates     also list every accepted window, in scan order\n"
    "  --repeat N       analyse each image N times and add the median time\n"
    "  --annotate PNG   write the single IMAGE with its face boxes drawn\n"
    "  --raw W H        the arguments are clips of raw W x H grey frames, back to back\n"
    "  --cascade FILE   use this cascade file instead of the built-in one\n"
    "  --path NAME      scan with portable, sse2 or avx2 code (default: the fastest this\n"
    "                   processor runs); every path gives the same output\n"
    "output (tab-separated):\n"
    "  candidate IMAGE row column side score\n"
    "  face      IMAGE row column side score members\n"
    "  time      IMAGE median_ms\n"
    "  frame     CLIP index face_count max_score\n";

// Defaults apply when a flag is absent. A repeat of 0 still analyses once but prints no time line,
// and an empty annotate or cascadeFile turns that feature off. rawWidth and rawHeight count only
// with raw set; parseArgs then makes both at least 1, which runClip needs for its division.
struct Options {
  int minSide = kMinWindowSide;
  bool candidates = false;
  int repeat = 0;
  std::string annotate;
  bool raw = false;
  int rawWidth = 0;
  int rawHeight = 0;
  std::string cascadeFile;
  ScanPath path = FastestScanPath();
  std::vector<std::string> items;
};

using Grey = GreyImage;

// Only prints; the caller decides whether to exit or to go on with the next item.
void fail(const std::string& message) { std::fprintf(stderr, "parivex-detect: %s\n", message.c_str()); }

// The whole text must be a number: "12x" leaves end on the x and gives nothing. strtol clamps an
// overflowing value to the range of long, so the upper bound catches that too, and it keeps the
// cast to int lossless.
std::optional<int> parseInt(const char* text, int min) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < min || v > 1'000'000) return std::nullopt;
  return static_cast<int>(v);
}

// Exits with status 2 on a malformed command line.
Options parseArgs(int argc, char** argv) {
  Options o;
  // i is the flag's own index, so its last value sits at i + count. "--raw 320" as the entire
  // command line has argc 3, and 1 + 2 >= 3 is refused before argv is read past its end.
  auto need = [&](int& i, int count) {
    if (i + count >= argc) {
      fail(std::string(argv[i]) + " needs " + std::to_string(count) + " value(s)");
      std::fputs(kUsage, stderr);
      std::exit(2);
    }
  };
  auto number = [&](const char* text, int min) {
    std::optional<int> v = parseInt(text, min);
    if (!v) {
      fail(std::string("not a number of at least ") + std::to_string(min) + ": " + text);
      std::exit(2);
    }
    return *v;
  };
  // Flags and items may come in any order, and a repeated flag overrides its earlier value. Each
  // branch that takes a value moves i onto it, so the loop's own step lands on the next argument.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (a == "--min-side") {
      need(i, 1);
      o.minSide = number(argv[++i], 1);
    } else if (a == "--candidates") {
      o.candidates = true;
    } else if (a == "--repeat") {
      need(i, 1);
      o.repeat = number(argv[++i], 1);
    } else if (a == "--annotate") {
      need(i, 1);
      o.annotate = argv[++i];
    } else if (a == "--raw") {
      need(i, 2);
      o.raw = true;
      o.rawWidth = number(argv[++i], 1);
      o.rawHeight = number(argv[++i], 1);
    } else if (a == "--cascade") {
      need(i, 1);
      o.cascadeFile = argv[++i];
    } else if (a == "--path") {
      need(i, 1);
      const std::string name = argv[++i];
      const std::optional<ScanPath> path = ScanPathNamed(name);
      const std::vector<ScanPath> supported = SupportedScanPaths();
      // Two refusals share one message: a name that is no scan path, and a real path missing from
      // the list for this processor.
      if (!path || std::find(supported.begin(), supported.end(), *path) == supported.end()) {
        fail("--path " + name + ": not a scan path this processor runs");
        std::exit(2);
      }
      o.path = *path;
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      fail("unknown option " + a);
      std::fputs(kUsage, stderr);
      std::exit(2);
    } else {
      o.items.push_back(a);
    }
  }
  if (o.items.empty()) {
    std::fputs(kUsage, stderr);
    std::exit(2);
  }
  // There is one output name, so a second picture would overwrite the first; clips are never drawn
  // at all.
  if (!o.annotate.empty() && (o.raw || o.items.size() != 1)) {
    fail("--annotate takes exactly one IMAGE");
    std::exit(2);
  }
  return o;
}

// A PNG, BMP, TGA or Netpbm picture, turned to grey with the camera's weights; its
// size is read and bounded before it is decoded.
std::optional<Grey> readImage(const std::string& path, std::string& error) {
  Result<GreyImage> image = ReadGreyImage(path);
  if (!image) {
    error = path + ": " + image.Err().Message();
    return std::nullopt;
  }
  return std::move(image).Value();
}

// The results of one Analyse call. groups holds the merged windows before the face score threshold
// is applied, so a reader that lists faces must filter them, as runImage does; faces is the
// summary that runClip prints.
struct Analysis {
  std::vector<Candidate> candidates;
  std::vector<Group> groups;
  DetectionInput faces;
};

// Holds the detector and the grouping buffers for the whole run, so they are set up once and not
// per picture or frame. Calls share buffers_, so one Runner must not be used by two threads at
// once.
class Runner {
 public:
  Runner(const Cascade& cascade, int minSide, ScanPath path) : detector_(cascade, path), minSide_(minSide) {}

  // Scans for accepted windows, merges them into groups, then sums the groups up; each step reads
  // what the one before left in out. Callers pass the same Analysis again and again, so its lists
  // must hold the latest run only. pixels must hold width × height bytes.
  void Analyse(const Grey& g, Analysis& out) {
    ScanParams params;
    params.MinSide = minSide_;
    // A square window cannot be larger than the shorter side: 240 for a 320 × 240 picture.
    params.MaxSide = std::min(g.width, g.height);
    params.ShiftFactor = kShiftFactor;
    params.ScaleFactor = kScaleFactor;
    // Height goes before width. The rows have no padding, so width is given twice, the second time
    // as the step from one row to the next.
    detector_.Detect({g.pixels.data(), g.height, g.width, g.width}, params, out.candidates);
    GroupCandidates(out.candidates, kGroupingThreshold, buffers_, out.groups);
    out.faces = SelectFaces(out.groups);
  }

 private:
  Detector detector_;
  GroupingBuffers buffers_;
  int minSide_;
};

// Green square outlines, two pixels wide, clipped to the picture.
bool writeAnnotated(const Grey& g, const std::vector<Group>& faces, const std::string& path) {
  // The cast comes first so that the product is computed in size_t and not in int.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(g.width) * g.height * 3);
  for (std::size_t i = 0; i < g.pixels.size(); ++i) {
    rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = g.pixels[i];
  }
  // Drops points outside the picture, so the loops below can walk a box that hangs over an edge
  // without clipping it themselves.
  auto plot = [&](int r, int c) {
    if (r < 0 || c < 0 || r >= g.height || c >= g.width) return;
    std::uint8_t* p = &rgb[(static_cast<std::size_t>(r) * g.width + c) * 3];
    p[0] = 0;
    p[1] = 255;
    p[2] = 0;
  };
  for (const Group& f : faces) {
    // Row and Column are the centre of the box. With Row 50 and Side 21, top is 50 - 10 = 40 and
    // bottom is 60, both included, which makes 21 rows.
    const int top = f.Row - f.Side / 2, left = f.Column - f.Side / 2;
    const int bottom = top + f.Side - 1, right = left + f.Side - 1;
    // The second pass draws one pixel further inside, so the outline thickens inwards and the box
    // keeps its outer size.
    for (int t = 0; t < 2; ++t) {
      for (int c = left; c <= right; ++c) {
        plot(top + t, c);
        plot(bottom - t, c);
      }
      for (int r = top; r <= bottom; ++r) {
        plot(r, left + t);
        plot(r, right - t);
      }
    }
  }
  return stbi_write_png(path.c_str(), g.width, g.height, 3, rgb.data(), g.width * 3) != 0;
}

bool runImage(Runner& runner, const Options& o, const std::string& path) {
  std::string error;
  std::optional<Grey> g = readImage(path, error);
  if (!g) {
    fail(error);
    return false;
  }
  Analysis a;
  std::vector<double> ms;
  // Each run writes into the same Analysis, so the lines printed below come from the last one.
  const int runs = std::max(1, o.repeat);
  for (int i = 0; i < runs; ++i) {
    // Only the analysis is timed, not reading the file or printing. The steady clock is not moved
    // by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    runner.Analyse(*g, a);
    ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  if (o.candidates) {
    for (const Candidate& c : a.candidates) {
      std::printf("candidate\t%s\t%d\t%d\t%d\t%.6f\n", path.c_str(), c.Row, c.Column, c.Side,
                  static_cast<double>(c.Score));
    }
  }
  // a.faces is only a summary, while printing and drawing need the boxes, so they are picked from
  // the groups here. A score equal to the threshold is not a face.
  std::vector<Group> faces;
  for (const Group& group : a.groups) {
    if (group.Score > kFaceScoreThreshold) faces.push_back(group);
  }
  for (const Group& f : faces) {
    std::printf("face\t%s\t%d\t%d\t%d\t%.6f\t%d\n", path.c_str(), f.Row, f.Column, f.Side,
                static_cast<double>(f.Score), f.Members);
  }
  if (o.repeat > 0) {
    std::sort(ms.begin(), ms.end());
    const std::size_t n = ms.size();
    // With an even count the two middle times are averaged: 3, 5, 8 and 20 ms give (5 + 8) / 2 =
    // 6.5.
    const double median = n % 2 ? ms[n / 2] : (ms[n / 2 - 1] + ms[n / 2]) / 2;
    std::printf("time\t%s\t%.3f\n", path.c_str(), median);
  }
  // Comes last, so a PNG that cannot be written fails the item but leaves its result lines
  // printed.
  if (!o.annotate.empty() && !writeAnnotated(*g, faces, o.annotate)) {
    fail(o.annotate + ": cannot write the PNG");
    return false;
  }
  return true;
}

bool runClip(Runner& runner, const Options& o, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fail(path + ": cannot open the clip");
    return false;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) {
    fail(path + ": cannot read the clip");
    return false;
  }
  // A grey frame takes one byte per pixel: 320 × 240 is 76800, so a clip of 230400 bytes has 3
  // frames. An empty clip needs its own test because 0 divides evenly. The size is checked before
  // the loop, so a clip with a partial last frame prints no frame lines.
  const std::size_t frameBytes = static_cast<std::size_t>(o.rawWidth) * o.rawHeight;
  if (bytes.empty() || bytes.size() % frameBytes != 0) {
    fail(path + ": wrong size: " + std::to_string(bytes.size()) + " bytes is not a whole number of " +
         std::to_string(o.rawWidth) + "x" + std::to_string(o.rawHeight) + " frames");
    return false;
  }
  Grey g;
  g.width = o.rawWidth;
  g.height = o.rawHeight;
  Analysis a;
  for (std::size_t i = 0; i < bytes.size() / frameBytes; ++i) {
    // g and a live outside the loop so that their storage can be reused from frame to frame.
    g.pixels.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i * frameBytes),
                    bytes.begin() + static_cast<std::ptrdiff_t>((i + 1) * frameBytes));
    runner.Analyse(g, a);
    std::printf("frame\t%s\t%zu\t%d\t%.6f\n", path.c_str(), i, a.faces.FaceCount,
                static_cast<double>(a.faces.MaxScore));
  }
  return true;
}

int run(int argc, char** argv) {
  const Options o = parseArgs(argc, argv);
  // Declared outside the branch because bytes is only a view: when a cascade file is given, it
  // points into this vector after the branch has ended.
  std::vector<std::uint8_t> fileBytes;
  std::span<const std::uint8_t> bytes = BuiltinCascade();
  if (!o.cascadeFile.empty()) {
    std::ifstream in(o.cascadeFile, std::ios::binary);
    if (!in) {
      fail(o.cascadeFile + ": cannot open the cascade");
      return 2;
    }
    fileBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    bytes = fileBytes;
  }
  Result<Cascade> cascade = LoadFaceCascade(bytes);
  if (!cascade) {
    fail(cascade.Err().Message());
    return 2;
  }
  Runner runner(*cascade, o.minSide, o.path);
  bool ok = true;
  for (const std::string& item : o.items) {
    // The item is run first and ok is tested second. The other way round, && would skip every item
    // after the first failure.
    ok = (o.raw ? runClip(runner, o, item) : runImage(runner, o, item)) && ok;
    // Pushes out each item's lines before the next item starts, so they are not held back when
    // standard output is a pipe or a file.
    std::fflush(stdout);
  }
  return ok ? 0 : 2;
}

}  // namespace
}  // namespace parivex

int main(int argc, char** argv) { return parivex::run(argc, argv); }
