// The capture path at each start: MediaCapture's shared mode on the builds that have it but
// not Media Foundation's sharing, then Media Foundation when it lists a camera, Video for
// Windows otherwise; and the log lines.
#include "core/detect/capture_path.h"

#include <gtest/gtest.h>

namespace parivex {
namespace {

TEST(CapturePath, MediaFoundationOnlyWhenItListsACamera) {
  struct Case {
    std::optional<int> mfCameras;
    CapturePath path;
    const char* line;
  };
  const Case cases[] = {
      {2, CapturePath::MediaFoundation, "camera: Media Foundation, 2 caméras"},
      {1, CapturePath::MediaFoundation, "camera: Media Foundation, 1 caméra"},
      {0, CapturePath::VideoForWindows, "camera: Video for Windows (Media Foundation : aucune caméra)"},
      {std::nullopt, CapturePath::VideoForWindows,
       "camera: Video for Windows (Media Foundation absent : mfplat.dll introuvable)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseCapturePath(c.mfCameras), c.path) << c.line;
    EXPECT_EQ(DescribeCapturePath(c.mfCameras, "mfplat.dll introuvable"), c.line);
  }
  EXPECT_EQ(DescribeCapturePath(std::nullopt), "camera: Video for Windows (Media Foundation absent)");
}

// Below and above each threshold: Windows 7 and 10 1511 try no MediaCapture; 10 1607 to
// 11 23H2 try it; 11 24H2 and later share through Media Foundation.
TEST(CapturePath, TheBuildDecidesHowACallIsLetIn) {
  struct Case {
    unsigned build;
    bool mediaCapture;
    bool mfShares;
    const char* plan;
  };
  const Case cases[] = {
      {7601, false, false, "Media Foundation, 2 caméras"},
      {14392, false, false, "Media Foundation, 2 caméras"},
      {14393, true, false, "MediaCapture partagé, sinon Media Foundation, 2 caméras"},
      {19045, true, false, "MediaCapture partagé, sinon Media Foundation, 2 caméras"},
      {22631, true, false, "MediaCapture partagé, sinon Media Foundation, 2 caméras"},
      {26099, true, false, "MediaCapture partagé, sinon Media Foundation, 2 caméras"},
      {26100, false, true, "Media Foundation, 2 caméras, partage du serveur de trames"},
      {27000, false, true, "Media Foundation, 2 caméras, partage du serveur de trames"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TriesSharedMediaCapture(c.build), c.mediaCapture) << c.build;
    EXPECT_EQ(MediaFoundationShares(c.build), c.mfShares) << c.build;
    EXPECT_EQ(CapturePlanText(c.build, 2), c.plan) << c.build;
  }
  EXPECT_EQ(CapturePlanText(26100, 0), "Video for Windows (Media Foundation : aucune caméra)");
}

TEST(CapturePath, MediaCaptureLines) {
  EXPECT_EQ(DescribeSharedMediaCapture("Integrated Camera"), "camera: MediaCapture partagé, « Integrated Camera »");
  EXPECT_EQ(DescribeSharedMediaCapture(""), "camera: MediaCapture partagé, « caméra sans nom »");
  EXPECT_EQ(DescribeMediaCaptureFallback("classe non enregistrée", 2),
            "camera: MediaCapture indisponible (classe non enregistrée), Media Foundation, 2 caméras");
  EXPECT_EQ(DescribeMediaCaptureFallback("classe non enregistrée", 0),
            "camera: MediaCapture indisponible (classe non enregistrée), Video for Windows (Media Foundation : "
            "aucune caméra)");
}

}  // namespace
}  // namespace parivex
