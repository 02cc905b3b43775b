// The detector on the test photographs (320 x 240, smallest side 20) against the
// straightforward form in the same run: the detector as the program runs it, each scan path
// this processor has, and the analysis of a camera frame from end to end (conversion of the
// driver's frame to grey, the scan, the grouping). Every path must find the same candidates as
// the straightforward form; the summary at the end gives each one's median time per frame and
// its ratio to the straightforward form.
// Then the rule that finds still faces (photographs, posters), which runs on every analysed
// frame after the detector: on the clips with a photograph pasted in, as the tests build them,
// and on the user alone; beside the detector on the same frames; the summary gives its share of
// the detector's time. Then the check that lets a frame whose scene has not changed skip the
// scan (its thumbnail against each cell's reference), on the same frames: its share of the
// detector's time too. Last, the scan each frame needs as the analyzer runs it (FrameScan: only
// what changed, and not the lone user's head) beside the scan of every whole frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/detect/analyzer.h"
#include "core/detect/face_cascade.h"
#include "core/detect/frame_scan.h"
#include "core/detect/frame_conversion.h"
#include "core/detect/grouping.h"
#include "core/detect/scan_path.h"
#include "core/detect/scene_change.h"
#include "core/detect/still_faces.h"
#include "straightforward_detector.h"
#include "support/still_clips.h"

namespace parivex::bench {
namespace {

struct Photos {
  Cascade cascade;
  std::vector<std::vector<std::uint8_t>> frames;  // 320 x 240 grey
};

Photos* photos = nullptr;

// A clip as the program analyses it: its frames and the faces the detector finds in each.
struct AnalysedClip {
  std::vector<Frame> frames;
  std::vector<DetectionInput> faces;
};
std::map<std::string, AnalysedClip>* clips = nullptr;

std::vector<std::uint8_t> readPgm(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  if (magic != "P5" || w != 320 || h != 240 || maxval != 255) return {};
  std::vector<std::uint8_t> pixels(320 * 240);
  in.read(reinterpret_cast<char*>(pixels.data()), static_cast<std::streamsize>(pixels.size()));
  return in ? pixels : std::vector<std::uint8_t>{};
}

GrayImage imageOf(const std::vector<std::uint8_t>& pixels) { return {pixels.data(), 240, 320, 320}; }

ScanParams frameParams() {
  ScanParams p;
  p.MinSide = 20;
  p.MaxSide = 240;
  return p;
}

// One iteration is one frame; the frames take turns.
void BM_Straightforward(benchmark::State& state) {
  std::vector<Candidate> out;
  std::size_t i = 0;
  for (auto _ : state) {
    testing::DetectStraightforward(photos->cascade, imageOf(photos->frames[i++ % photos->frames.size()]),
                                   frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

// As the analysis task runs it: one detector for all frames, its tables kept.
void detectOnPath(benchmark::State& state, ScanPath path) {
  Detector detector(photos->cascade, path);
  std::vector<Candidate> out;
  std::size_t i = 0;
  for (auto _ : state) {
    detector.Detect(imageOf(photos->frames[i++ % photos->frames.size()]), frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Detector(benchmark::State& state) { detectOnPath(state, FastestScanPath()); }

// A new detector per frame: what the first frame of a run costs, tables built as needed.
void BM_DetectorFreshTables(benchmark::State& state) {
  std::vector<Candidate> out;
  std::size_t i = 0;
  for (auto _ : state) {
    Detector detector(photos->cascade);
    detector.Detect(imageOf(photos->frames[i++ % photos->frames.size()]), frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

// The camera's frames as a driver hands them over: 24-bit bottom-up at the asked 320 x 240,
// and packed YUY2 at 640 x 480, which many webcams make natively.
struct DriverFrames {
  DriverFormat format;
  int width = 0;
  int height = 0;
  std::vector<std::vector<std::uint8_t>> frames;
};

DriverFrames bgr24Frames() {
  DriverFrames d;
  d.format = {kCompressionRgb, 24, 320, 240};
  for (const auto& grey : photos->frames) {
    std::vector<std::uint8_t> frame(320 * 240 * 3);
    for (int y = 0; y < 240; ++y) {
      for (int x = 0; x < 320; ++x) {
        const std::uint8_t g = grey[(239 - y) * 320 + x];  // bottom-up
        std::uint8_t* p = &frame[(static_cast<std::size_t>(y) * 320 + x) * 3];
        p[0] = p[1] = p[2] = g;
      }
    }
    d.frames.push_back(std::move(frame));
  }
  return d;
}

DriverFrames yuy2Frames() {
  DriverFrames d;
  d.format = {FourCc('Y', 'U', 'Y', '2'), 16, 640, 480};
  for (const auto& grey : photos->frames) {
    std::vector<std::uint8_t> frame(640 * 480 * 2);
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        frame[(static_cast<std::size_t>(y) * 640 + x) * 2] = grey[(y / 2) * 320 + x / 2];
        frame[(static_cast<std::size_t>(y) * 640 + x) * 2 + 1] = 128;
      }
    }
    d.frames.push_back(std::move(frame));
  }
  return d;
}

// What the analysis task does with each frame: the driver's frame to grey 320 x 240, the scan,
// the grouping and the choice of faces.
void analyse(benchmark::State& state, const DriverFrames& input) {
  Result<FrameReader> reader = FrameReader::For(input.format, 320, 240);
  if (!reader) {
    state.SkipWithError(reader.Err().Message().c_str());
    return;
  }
  Detector detector(photos->cascade);
  std::vector<Candidate> candidates;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::vector<std::uint8_t>& raw = input.frames[i++ % input.frames.size()];
    std::optional<Frame> frame = reader->Read(raw.data(), raw.size());
    detector.Detect({frame->Gray.data(), frame->Height, frame->Width, frame->Width}, frameParams(), candidates);
    GroupCandidates(candidates, kGroupingThreshold, buffers, groups);
    benchmark::DoNotOptimize(SelectFaces(groups).FaceCount);
  }
}

// The detector alone on a clip's frames, for the stillness rule's share.
void detectClip(benchmark::State& state, const AnalysedClip& clip) {
  Detector detector(photos->cascade);
  std::vector<Candidate> out;
  std::size_t i = 0;
  for (auto _ : state) {
    const Frame& f = clip.frames[i++ % clip.frames.size()];
    detector.Detect({f.Gray.data(), f.Height, f.Width, f.Width}, frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

// The stillness rule on every frame of the clip in turn, 100 ms apart as the program's frames
// come: the whole-picture measure, each face's box, and the reference copied once a second.
void stillFaces(benchmark::State& state, const AnalysedClip& clip) {
  StillFaces still;
  std::vector<FaceStillness> verdicts;
  std::int64_t at = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    DetectionInput input = clip.faces[i % clip.frames.size()];
    input.Timestamp = at;
    still.Observe(input, clip.frames[i % clip.frames.size()], verdicts);
    benchmark::DoNotOptimize(verdicts.data());
    ++i;
    at += 100;
  }
}

// The scene-change check on every frame of the clip in turn, 100 ms apart: each frame's
// thumbnail, and its comparison with the cells' references: what every frame pays more.
void sceneChange(benchmark::State& state, const AnalysedClip& clip) {
  SceneChange scene;
  std::int64_t at = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scene.Plan(clip.frames[i++ % clip.frames.size()], at));
    at += 100;
  }
}

// The scan as the analyzer runs it on the clip's frames in turn, 100 ms apart (FrameScan): the
// check, then no scan, a scan of the windows over what changed but the lone user's head, or a
// scan of the whole frame; then the grouping, which the whole scan's figure leaves out.
void changesOnClip(benchmark::State& state, const AnalysedClip& clip) {
  FrameScan scan(photos->cascade, 20.0f / 240.0f);  // the bench's smallest side, 20
  std::int64_t at = 0;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(scan.Faces(clip.frames[i++ % clip.frames.size()], at).FaceCount);
    at += 100;
  }
}

// Keeps each repetition's time per frame, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      realMs[run.benchmark_name()].push_back(run.GetAdjustedRealTime());
      cpuMs[run.benchmark_name()].push_back(run.GetAdjustedCPUTime());
    }
    ConsoleReporter::ReportRuns(runs);
  }
  static double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  std::map<std::string, std::vector<double>> realMs, cpuMs;
};

bool load() {
  photos = new Photos;
  Result<Cascade> cascade = LoadFaceCascade(BuiltinCascade());
  if (!cascade) {
    std::fprintf(stderr, "detect_bench: %s\n", cascade.Err().Message().c_str());
    return false;
  }
  photos->cascade = std::move(cascade).Value();
  const std::filesystem::path dir = std::filesystem::path(PARIVEX_TESTDATA) / "faces";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".pgm") files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::vector<std::uint8_t> pixels = readPgm(f);
    if (pixels.empty()) {
      std::fprintf(stderr, "detect_bench: %s is not a 320 x 240 grey PGM\n", f.c_str());
      return false;
    }
    photos->frames.push_back(std::move(pixels));
  }
  if (photos->frames.empty()) {
    std::fprintf(stderr, "detect_bench: no photographs in %s\n", dir.c_str());
    return false;
  }
  // The clips of the still-face tests, one turn each (40 frames), and the user alone at the
  // screen, as the measurements under Wine play it.
  clips = new std::map<std::string, AnalysedClip>;
  // And a picture of three faces panned by 4 pixels a frame, the camera turning: the scene
  // changes all over at every frame, and the scan each frame needs must cost no more than a
  // whole one.
  struct Made {
    const char* name;
    std::vector<Frame> frames;
  };
  const Made made[] = {
      {"one_face_40", testing::BuildClip(testing::ReadClip("one_face_40.gray"), 40, {}, testing::Camera{})},
      {"one_face_40_and_photograph",
       testing::BuildClip(testing::ReadClip("one_face_40.gray"), 40, {testing::kPosterBesideOneFace}, testing::Camera{})},
      {"two_faces_40_and_photograph",
       testing::BuildClip(testing::ReadClip("two_faces_40.gray"), 40, {testing::kPosterBetweenTwoFaces}, testing::Camera{})},
      {"three_faces_panned",
       testing::PannedClip(testing::ReadPicture("f3_tracking_faces"), 40, 4, testing::Camera{})},
  };
  Detector clipDetector(photos->cascade);
  std::vector<Candidate> candidates;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  for (const auto& [name, frames] : made) {
    AnalysedClip analysed;
    analysed.frames = frames;
    if (analysed.frames.size() != 40 || analysed.frames.front().Gray.size() != 320 * 240) {
      std::fprintf(stderr, "detect_bench: cannot make the clip %s\n", name);
      return false;
    }
    for (const Frame& f : analysed.frames) {
      clipDetector.Detect({f.Gray.data(), f.Height, f.Width, f.Width}, frameParams(), candidates);
      GroupCandidates(candidates, kGroupingThreshold, buffers, groups);
      analysed.faces.push_back(SelectFaces(groups));
    }
    (*clips)[name] = std::move(analysed);
  }
  // A faster detector that finds other windows is no faster detector.
  std::vector<Candidate> ours, reference;
  for (ScanPath path : SupportedScanPaths()) {
    Detector detector(photos->cascade, path);
    for (std::size_t i = 0; i < photos->frames.size(); ++i) {
      detector.Detect(imageOf(photos->frames[i]), frameParams(), ours);
      testing::DetectStraightforward(photos->cascade, imageOf(photos->frames[i]), frameParams(), reference);
      if (ours != reference) {
        std::fprintf(stderr, "detect_bench: %s: the %s path and the straightforward form disagree\n",
                     files[i].c_str(), std::string(ScanPathName(path)).c_str());
        return false;
      }
    }
  }
  return true;
}

}  // namespace
}  // namespace parivex::bench

int main(int argc, char** argv) {
  using namespace parivex;
  using namespace parivex::bench;
  // Unless told otherwise: 15 repetitions, interleaved, so that the noise of a shared machine
  // falls on every form alike and the medians mean something.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=15";
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool hasRepetitions = false;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0) hasRepetitions = true;
  }
  if (!hasRepetitions) {
    args.push_back(repetitions.data());
    args.push_back(interleave.data());
  }
  int n = static_cast<int>(args.size());
  benchmark::Initialize(&n, args.data());
  if (benchmark::ReportUnrecognizedArguments(n, args.data())) return 1;
  if (!load()) return 1;

  const DriverFrames bgr24 = bgr24Frames();
  const DriverFrames yuy2 = yuy2Frames();
  std::vector<std::string> rows{"BM_Straightforward", "BM_Detector"};
  benchmark::RegisterBenchmark("BM_Straightforward", BM_Straightforward)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Detector", BM_Detector)->Unit(benchmark::kMillisecond);
  for (ScanPath path : SupportedScanPaths()) {
    const std::string name = "BM_Detector/" + std::string(ScanPathName(path));
    benchmark::RegisterBenchmark(name.c_str(), [path](benchmark::State& s) { detectOnPath(s, path); })
        ->Unit(benchmark::kMillisecond);
    rows.push_back(name);
  }
  benchmark::RegisterBenchmark("BM_DetectorFreshTables", BM_DetectorFreshTables)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Analysis/bgr24_320x240", [&](benchmark::State& s) { analyse(s, bgr24); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Analysis/yuy2_640x480", [&](benchmark::State& s) { analyse(s, yuy2); })
      ->Unit(benchmark::kMillisecond);
  rows.insert(rows.end(), {"BM_DetectorFreshTables", "BM_Analysis/bgr24_320x240", "BM_Analysis/yuy2_640x480"});
  // Each clip's detector time and the stillness rule's on the same frames.
  std::vector<std::pair<std::string, std::string>> stillRows;
  std::vector<std::pair<std::string, std::string>> sceneRows;
  std::vector<std::pair<std::string, std::string>> changeRows;
  for (auto& [name, clip] : *clips) {
    const std::string detect = "BM_DetectorOnClip/" + name;
    const std::string still = "BM_StillFaces/" + name;
    const std::string scene = "BM_SceneChange/" + name;
    const std::string changes = "BM_ChangesOnClip/" + name;
    const AnalysedClip* c = &clip;
    benchmark::RegisterBenchmark(detect.c_str(), [c](benchmark::State& s) { detectClip(s, *c); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(still.c_str(), [c](benchmark::State& s) { stillFaces(s, *c); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(scene.c_str(), [c](benchmark::State& s) { sceneChange(s, *c); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(changes.c_str(), [c](benchmark::State& s) { changesOnClip(s, *c); })
        ->Unit(benchmark::kMillisecond);
    stillRows.emplace_back(detect, still);
    sceneRows.emplace_back(detect, scene);
    changeRows.emplace_back(detect, changes);
  }

  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Wall time is what the camera waits for; CPU time is steadier when others share the machine.
  std::printf("\nmedian per 320x240 frame, and its ratio to the straightforward form (target: detector at most 0.1)\n");
  std::printf("the program's path on this processor: %s\n", std::string(ScanPathName(FastestScanPath())).c_str());
  for (auto [label, times] : {std::pair{"wall", &reporter.realMs}, std::pair{"cpu", &reporter.cpuMs}}) {
    const double straightforward = SummaryReporter::median((*times)["BM_Straightforward"]);
    std::printf("  %s\n", label);
    for (const std::string& row : rows) {
      const double ms = SummaryReporter::median((*times)[row]);
      if (ms <= 0) continue;
      std::printf("    %-28s %8.3f ms  ratio %.3f\n", row.c_str(), ms, straightforward > 0 ? ms / straightforward : 0.0);
    }
  }
  // Each row of `pairs`: a benchmark and the one it is weighed against, their medians printed
  // by `line` (name, base ms, other ms), wall time then CPU time.
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  const auto printPairs = [&](const char* title, const Pairs& pairs, auto line) {
    std::printf("\n%s\n", title);
    for (auto [label, times] : {std::pair{"wall", &reporter.realMs}, std::pair{"cpu", &reporter.cpuMs}}) {
      std::printf("  %s\n", label);
      for (const auto& [base, other] : pairs) {
        line(other, SummaryReporter::median((*times)[base]), SummaryReporter::median((*times)[other]));
      }
    }
  };
  printPairs("the still-face rule per frame beside the detector on the same frames (target: at most 5 %)", stillRows,
             [](const std::string& name, double d, double r) {
               std::printf("    %-44s detector %7.3f ms  rule %7.4f ms  %5.2f %%\n", name.c_str(), d, r, d > 0 ? 100 * r / d : 0.0);
             });
  printPairs("the scene-change check per frame (a 40 x 30 thumbnail against the cells' references) beside the detector",
             sceneRows, [](const std::string& name, double d, double r) {
               std::printf("    %-44s detector %7.3f ms  check %7.4f ms  %5.2f %%\n", name.c_str(), d, r, d > 0 ? 100 * r / d : 0.0);
             });
  printPairs("the scan each frame needs (the analyzer's), check and grouping included, beside the scan of every whole frame",
             changeRows,
             [](const std::string& name, double d, double r) {
               std::printf("    %-44s whole %7.3f ms  changes %7.3f ms  ratio %.2f\n", name.c_str(), d, r, d > 0 ? r / d : 0.0);
             });
  return 0;
}
