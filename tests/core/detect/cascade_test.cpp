// Unpacking cascades: what a well-formed file gives, and that nothing else gets through — the
// real cascade cut anywhere, sizes that do not add up, random bytes — without a read outside
// the file (this program runs under AddressSanitizer too).
#include "core/detect/cascade.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "core/detect/detector.h"
#include "core/detect/face_cascade.h"
#include "core/detect/grouping.h"

namespace parivex {
namespace {

void putInt32(std::vector<std::uint8_t>& out, std::int32_t v) {
  const auto u = static_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(u >> (8 * i)));
}
void putFloat(std::vector<std::uint8_t>& out, float v) { putInt32(out, std::bit_cast<std::int32_t>(v)); }

std::vector<std::uint8_t> header(std::int32_t depth, std::int32_t trees) {
  std::vector<std::uint8_t> out;
  putInt32(out, 3);
  for (std::int8_t b : {-1, 2, -3, 4}) out.push_back(static_cast<std::uint8_t>(b));
  putInt32(out, depth);
  putInt32(out, trees);
  return out;
}

TEST(UnpackCascade, ReadsTreesInFileOrder) {
  // Two trees of depth 2: three nodes, four leaves and a threshold each.
  std::vector<std::uint8_t> file = header(2, 2);
  for (int t = 0; t < 2; ++t) {
    for (int i = 0; i < 12; ++i) file.push_back(static_cast<std::uint8_t>(static_cast<std::int8_t>(t * 100 - 50 + i)));
    for (int j = 0; j < 4; ++j) putFloat(file, static_cast<float>(t * 10 + j) + 0.5f);
    putFloat(file, -1.25f * static_cast<float>(t + 1));
  }
  Result<Cascade> c = UnpackCascade(file);
  ASSERT_TRUE(c.Ok()) << c.Err().Message();
  EXPECT_EQ(c->Version, 3);
  EXPECT_EQ(c->Depth, 2);
  EXPECT_EQ(c->TreeCount, 2);
  ASSERT_EQ(c->Nodes.size(), 24u);
  EXPECT_EQ(c->Nodes[0], -50);
  EXPECT_EQ(c->Nodes[11], -39);
  EXPECT_EQ(c->Nodes[12], 50);
  EXPECT_EQ(c->Leaves, (std::vector<float>{0.5f, 1.5f, 2.5f, 3.5f, 10.5f, 11.5f, 12.5f, 13.5f}));
  EXPECT_EQ(c->Thresholds, (std::vector<float>{-1.25f, -2.5f}));
}

TEST(UnpackCascade, RefusesSizesThatDoNotAddUp) {
  auto withBody = [](std::vector<std::uint8_t> file, std::size_t body) {
    file.resize(file.size() + body, 0);
    return file;
  };
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* says;
  };
  const Case cases[] = {
      {"empty", {}, "shorter than the 16-byte header"},
      {"header cut", std::vector<std::uint8_t>(15, 0), "15 bytes"},
      {"negative depth", withBody(header(-1, 1), 64), "tree depth -1"},
      {"depth too large", withBody(header(25, 1), 64), "tree depth 25"},
      {"depth overflowing a shift", withBody(header(64, 1), 64), "tree depth 64"},
      {"no trees", header(6, 0), "tree count 0"},
      {"negative tree count", withBody(header(6, -3), 512), "tree count -3"},
      {"one byte missing", withBody(header(6, 2), 1023), "do not add up to the file's 1039 bytes"},
      {"one byte extra", withBody(header(6, 2), 1025), "1041 bytes"},
      {"a tree missing", withBody(header(6, 3), 1024), "3 trees of depth 6"},
      {"huge tree count", withBody(header(6, std::numeric_limits<std::int32_t>::max()), 512),
       "2147483647 trees"},
  };
  for (const Case& c : cases) {
    Result<Cascade> r = UnpackCascade(c.file);
    ASSERT_FALSE(r.Ok()) << c.what;
    EXPECT_NE(r.Err().Message().find(c.says), std::string::npos) << c.what << ": " << r.Err().Message();
    EXPECT_EQ(r.Err().Message().rfind("cascade: ", 0), 0u) << c.what;
  }
}

TEST(UnpackCascade, RefusesTheRealCascadeCutAnywhere) {
  const std::span<const std::uint8_t> real = BuiltinCascade();
  ASSERT_EQ(real.size(), 239'632u) << "the build did not embed the face cascade";
  ASSERT_TRUE(UnpackCascade(real).Ok());
  for (std::size_t n = 0; n < real.size(); ++n) {
    ASSERT_FALSE(UnpackCascade(real.first(n)).Ok()) << "cut to " << n << " bytes";
  }
  std::vector<std::uint8_t> longer(real.begin(), real.end());
  longer.push_back(0);
  EXPECT_FALSE(UnpackCascade(longer).Ok());
}

// Random files, half of them with a header that adds up, so that random trees reach the scan:
// whatever the bytes, unpacking and scanning stay inside their buffers and end.
TEST(UnpackCascade, RandomBytesAreRefusedOrScannedSafely) {
  std::mt19937 rng(20261215);
  std::vector<std::uint8_t> image(48 * 40);
  for (auto& p : image) p = static_cast<std::uint8_t>(rng());
  std::vector<Candidate> found;
  GroupingBuffers buffers;
  std::vector<Group> groups;
  int unpacked = 0;
  for (int i = 0; i < 3000; ++i) {
    std::vector<std::uint8_t> file;
    if (i % 2 == 0) {
      const int depth = static_cast<int>(rng() % 5);
      const int trees = 1 + static_cast<int>(rng() % 6);
      file = header(depth, trees);
      file.resize(16 + static_cast<std::size_t>(trees) * (8u << depth));
      for (std::size_t b = 16; b < file.size(); ++b) file[b] = static_cast<std::uint8_t>(rng());
      if (i % 10 == 0) file.resize(rng() % (file.size() + 1));  // and now cut it
    } else {
      file.resize(rng() % 300);
      for (auto& b : file) b = static_cast<std::uint8_t>(rng());
    }
    Result<Cascade> c = UnpackCascade(file);
    if (!c) continue;
    ++unpacked;
    Detector detector(*c);
    ScanParams params;
    params.MinSide = 1 + static_cast<int>(rng() % 30);
    params.MaxSide = 48;
    detector.Detect({image.data(), 40, 48, 48}, params, found);
    GroupCandidates(found, 0.2f, buffers, groups);
  }
  EXPECT_GT(unpacked, 1000);
}

TEST(LoadFaceCascade, SaysHowToGetAMissingCascade) {
  const std::vector<std::uint8_t> shortFile(9'999, 0);
  for (std::span<const std::uint8_t> bytes : {std::span<const std::uint8_t>(), std::span(shortFile)}) {
    Result<Cascade> c = LoadFaceCascade(bytes);
    ASSERT_FALSE(c.Ok());
    const std::string text = c.Err().Message();
    EXPECT_NE(text.find("cascade du détecteur de visages absente ou invalide (" +
                        std::to_string(bytes.size()) + " octets)"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("rnt/cascades/facefinder"), std::string::npos) << text;
    EXPECT_NE(text.find("pico"), std::string::npos) << text;
    EXPECT_NE(text.find("MIT"), std::string::npos) << text;
  }
}

TEST(LoadFaceCascade, WrapsTheDetectorsRefusal) {
  std::vector<std::uint8_t> file = header(6, 468);
  file.resize(12'000, 0);
  Result<Cascade> c = LoadFaceCascade(file);
  ASSERT_FALSE(c.Ok());
  EXPECT_EQ(c.Err().Message().rfind("face detector: unpack cascade: cascade: 468 trees", 0), 0u)
      << c.Err().Message();
  EXPECT_TRUE(LoadFaceCascade(BuiltinCascade()).Ok());
}

}  // namespace
}  // namespace parivex
