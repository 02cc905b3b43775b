// The detector on the test photographs (320 x 240, smallest side 20) against the
// straightforward form in the same run. Both must find the same candidates; the summary at
// the end gives each one's median time per frame and their ratio.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/detect/face_cascade.h"
#include "core/detect/grouping.h"
#include "straightforward_detector.h"

namespace parivex::bench {
namespace {

struct Photos {
  Cascade cascade;
  std::vector<std::vector<std::uint8_t>> frames;  // 320 x 240 grey
};

Photos* photos = nullptr;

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
    DetectStraightforward(photos->cascade, imageOf(photos->frames[i++ % photos->frames.size()]),
                          frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

// As the analysis task runs it: one detector for all frames, its offset tables kept.
void BM_Detector(benchmark::State& state) {
  Detector detector(photos->cascade);
  std::vector<Candidate> out;
  std::size_t i = 0;
  for (auto _ : state) {
    detector.Detect(imageOf(photos->frames[i++ % photos->frames.size()]), frameParams(), out);
    benchmark::DoNotOptimize(out.data());
  }
}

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

// The whole analysis of a frame as the analyzer does it: detection, grouping.
void BM_DetectorAndGrouping(benchmark::State& state) {
  Detector detector(photos->cascade);
  std::vector<Candidate> out;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  std::size_t i = 0;
  for (auto _ : state) {
    detector.Detect(imageOf(photos->frames[i++ % photos->frames.size()]), frameParams(), out);
    GroupCandidates(out, 0.2f, buffers, groups);
    benchmark::DoNotOptimize(groups.data());
  }
}

BENCHMARK(BM_Straightforward)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Detector)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectorFreshTables)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DetectorAndGrouping)->Unit(benchmark::kMillisecond);

// Keeps each repetition's time per frame, for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      realMs[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
      cpuMs[run.run_name.function_name].push_back(run.GetAdjustedCPUTime());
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
  // A faster detector that finds other windows is no faster detector.
  Detector detector(photos->cascade);
  std::vector<Candidate> ours, reference;
  for (std::size_t i = 0; i < photos->frames.size(); ++i) {
    detector.Detect(imageOf(photos->frames[i]), frameParams(), ours);
    DetectStraightforward(photos->cascade, imageOf(photos->frames[i]), frameParams(), reference);
    if (ours != reference) {
      std::fprintf(stderr, "detect_bench: %s: the detector and the straightforward form disagree\n",
                   files[i].c_str());
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace parivex::bench

int main(int argc, char** argv) {
  using namespace parivex::bench;
  // Unless told otherwise: several repetitions, interleaved, so that the noise of a shared
  // machine falls on both forms alike and the medians mean something.
  std::vector<char*> args(argv, argv + argc);
  std::string repetitions = "--benchmark_repetitions=9";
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
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  // Wall time is what the camera waits for; CPU time is steadier when others share the machine.
  std::printf("\nmedian per 320x240 frame (target: ratio at most 0.25)\n");
  for (auto [label, times] : {std::pair{"wall", &reporter.realMs}, std::pair{"cpu ", &reporter.cpuMs}}) {
    const double straightforward = SummaryReporter::median((*times)["BM_Straightforward"]);
    const double ours = SummaryReporter::median((*times)["BM_Detector"]);
    if (straightforward > 0 && ours > 0) {
      std::printf("  %s: straightforward %.3f ms, detector %.3f ms, ratio %.3f\n", label,
                  straightforward, ours, ours / straightforward);
    }
  }
  return 0;
}
