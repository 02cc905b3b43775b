// parivex-detect as its users run it: the recorded results of the test photographs, the line
// formats, and that one bad item costs only itself (exit status 2, the others still done).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "stb/stb_image.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFaces = fs::path(PARIVEX_TESTDATA) / "faces";
const fs::path kClips = fs::path(PARIVEX_TESTDATA) / "clips";

struct ToolRun {
  int status = -1;
  std::vector<std::vector<std::string>> lines;  // stdout, split at tabs
  std::vector<std::string> errors;              // stderr lines
};

std::vector<std::string> readLines(const fs::path& path) {
  std::ifstream in(path);
  std::vector<std::string> out;
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) out.push_back(field);
  return out;
}

class DetectTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("parivex-detect-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  ToolRun run(const std::string& args) {
    const fs::path out = dir_ / "stdout", err = dir_ / "stderr";
    const std::string command = std::string("'") + PARIVEX_DETECT_TOOL + "' " + args + " >'" +
                                out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    for (const std::string& line : readLines(out)) r.lines.push_back(splitTabs(line));
    r.errors = readLines(err);
    return r;
  }

  static std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

  fs::path dir_;
};

TEST_F(DetectTool, PrintsTheRecordedCandidatesAndFacesOfThePhotographs) {
  std::string args = "--candidates";
  std::vector<fs::path> images;
  for (const auto& e : fs::directory_iterator(kFaces)) {
    if (e.path().extension() == ".pgm") images.push_back(e.path());
  }
  std::sort(images.begin(), images.end());
  ASSERT_EQ(images.size(), 12u);
  for (const fs::path& p : images) args += " " + quoted(p);
  const ToolRun r = run(args);
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.errors.empty());

  // Expected lines, in order, as the tool writes them: per image, candidates then faces.
  std::map<std::string, std::vector<std::vector<std::string>>> candidates, faces;
  for (const char* file : {"expected_candidates.tsv", "expected_faces.tsv"}) {
    const std::vector<std::string> lines = readLines(kFaces / file);
    for (std::size_t i = 1; i < lines.size(); ++i) {
      const std::vector<std::string> f = splitTabs(lines[i]);
      (std::string(file) == "expected_faces.tsv" ? faces : candidates)[f[0]].push_back(f);
    }
  }
  std::size_t at = 0;
  for (const fs::path& p : images) {
    const std::string name = p.stem().string();
    for (const char* kind : {"candidate", "face"}) {
      const auto& want = std::string(kind) == "face" ? faces[name] : candidates[name];
      for (const std::vector<std::string>& w : want) {
        ASSERT_LT(at, r.lines.size());
        const std::vector<std::string>& got = r.lines[at++];
        SCOPED_TRACE(name + " " + kind);
        ASSERT_EQ(got.size(), std::string(kind) == "face" ? 7u : 6u);
        EXPECT_EQ(got[0], kind);
        EXPECT_EQ(got[1], p.string());
        for (int f = 1; f <= 3; ++f) EXPECT_EQ(std::stoi(got[1 + f]), static_cast<int>(std::stod(w[f])));
        EXPECT_NEAR(std::stod(got[5]), std::stod(w[4]), 1e-4);
        EXPECT_EQ(got[5].size() - got[5].find('.'), 7u) << "six decimals: " << got[5];
        if (got.size() == 7) {
          EXPECT_EQ(got[6], w[5]);
        }
      }
    }
  }
  EXPECT_EQ(at, r.lines.size());
}

TEST_F(DetectTool, AnUnreadableImageCostsOnlyItself) {
  const fs::path notAnImage = dir_ / "notes.txt";
  std::ofstream(notAnImage) << "no picture here\n";
  const ToolRun r = run(quoted(dir_ / "missing.png") + " " + quoted(notAnImage) + " " +
                    quoted(kFaces / "f1_audrey.pgm") + " --repeat 3");
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_NE(r.errors[0].find("missing.png"), std::string::npos) << r.errors[0];
  EXPECT_NE(r.errors[1].find("notes.txt"), std::string::npos) << r.errors[1];
  ASSERT_EQ(r.lines.size(), 2u);
  EXPECT_EQ(r.lines[0][0], "face");
  ASSERT_EQ(r.lines[1].size(), 3u);
  EXPECT_EQ(r.lines[1][0], "time");
  EXPECT_GT(std::stod(r.lines[1][2]), 0.0);
}

// Damaged pictures that once overflowed a header number or announced gigabytes: each is
// refused with its reason before it is decoded, and the good picture after them is analysed.
TEST_F(DetectTool, RefusesDamagedAndOversizedImages) {
  const fs::path damaged = fs::path(PARIVEX_TESTDATA) / "damaged";
  const ToolRun r = run(quoted(damaged / "image-tga-header-only.tga") + " " + quoted(damaged / "image-pgm-huge-width.pgm") +
                        " " + quoted(damaged / "image-pgm-header-only.pgm") + " " + quoted(kFaces / "f1_audrey.pgm"));
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(r.errors.size(), 3u);
  const char* reasons[] = {"image too large: 65535 × 32767 pixels", "width too large", "PNM file too short"};
  for (std::size_t i = 0; i < 3; ++i) EXPECT_NE(r.errors[i].find(reasons[i]), std::string::npos) << r.errors[i];
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0][0], "face");
}

TEST_F(DetectTool, AnalysesRawClipsFrameByFrame) {
  const fs::path cut = dir_ / "cut.gray";
  std::ofstream(cut, std::ios::binary) << std::string(320 * 240 + 5, '\0');
  const ToolRun r = run("--raw 320 240 " + quoted(kClips / "two_faces_40.gray") + " " + quoted(cut) +
                    " " + quoted(kClips / "one_face_40.gray"));
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("wrong size"), std::string::npos) << r.errors[0];
  ASSERT_EQ(r.lines.size(), 80u);
  for (std::size_t i = 0; i < 80; ++i) {
    const std::vector<std::string>& f = r.lines[i];
    ASSERT_EQ(f.size(), 5u);
    EXPECT_EQ(f[0], "frame");
    EXPECT_EQ(f[1], (kClips / (i < 40 ? "two_faces_40.gray" : "one_face_40.gray")).string());
    EXPECT_EQ(f[2], std::to_string(i % 40));
    // Both people are found in every frame of these clips.
    EXPECT_EQ(f[3], i < 40 ? "2" : "1") << "frame " << i;
    EXPECT_GT(std::stod(f[4]), 5.0);
  }
}

TEST_F(DetectTool, AnnotatesAPicture) {
  const fs::path png = dir_ / "boxes.png";
  const ToolRun r = run("--annotate " + quoted(png) + " " + quoted(kFaces / "f3_tracking_faces.pgm"));
  EXPECT_EQ(r.status, 0);
  int w = 0, h = 0, n = 0;
  stbi_uc* pixels = stbi_load(png.c_str(), &w, &h, &n, 3);
  ASSERT_NE(pixels, nullptr);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // The first face's box (centre row 83, column 265, side 58) has its top edge at row 54.
  const stbi_uc* edge = pixels + (54 * 320 + 265) * 3;
  EXPECT_EQ(edge[0], 0);
  EXPECT_EQ(edge[1], 255);
  EXPECT_EQ(edge[2], 0);
  stbi_image_free(pixels);
}

TEST_F(DetectTool, RefusesABadCascade) {
  std::ifstream in(PARIVEX_CASCADE, std::ios::binary);
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(bytes.size(), 20'000u);
  bytes.resize(bytes.size() - 7);
  const fs::path cascade = dir_ / "cut-cascade";
  std::ofstream(cascade, std::ios::binary) << bytes;
  const ToolRun r = run("--cascade " + quoted(cascade) + " " + quoted(kFaces / "f1_cage.pgm"));
  EXPECT_EQ(r.status, 2);
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].find("face detector: unpack cascade: "), std::string::npos) << r.errors[0];
  EXPECT_TRUE(r.lines.empty());
}

}  // namespace
