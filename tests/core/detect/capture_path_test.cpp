// Media Foundation when it lists a camera, Video for Windows otherwise, and the log line.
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

}  // namespace
}  // namespace parivex
