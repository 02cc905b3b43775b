// The veil, the alert and the onlooker's face kept out of screen shares, recordings and
// screenshots: both windows ask for it from build 19041 on, nothing below it (WDA_MONITOR there
// would black out the whole share), with the Windows build given through their seam.
#include "win32/screen/capture_exclusion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "win32/base/windows_version.h"
#include "win32/screen/mirror_window.h"
#include "win32/screen/overlay_window.h"

namespace parivex::win32 {
namespace {

using parivex::testing::LogCapture;

struct Window {
  const char* component;
  // Makes the window as that build would see it and returns its handle; `keep` holds it open.
  std::function<HWND(unsigned build, std::shared_ptr<void>& keep)> make;
};

TEST(CaptureExclusion, BothWindowsAreLeftOutOfCapturesFromBuild19041) {
  const Window windows[] = {
      {"overlay",
       [](unsigned build, std::shared_ptr<void>& keep) {
         OverlaySystem system;
         system.Build = [build] { return build; };
         auto overlay = std::make_shared<Win32Overlay>(SystemNotices{}, nullptr, system);
         keep = overlay;
         return overlay->Window();
       }},
      {"mirror",
       [](unsigned build, std::shared_ptr<void>& keep) {
         auto mirror = std::make_shared<Win32Mirror>(MeasureScreen, [build] { return build; });
         keep = mirror;
         return mirror->Window();
       }},
  };
  // Windows 10 1903 (Wine's "win10"), 2004, Windows 11 23H2, and what this system reports.
  const unsigned builds[] = {18362, 19041, 22631, WindowsBuild()};
  for (const Window& window : windows) {
    for (const unsigned build : builds) {
      const std::string who = window.component;
      SCOPED_TRACE(who + ", build " + std::to_string(build));
      LogCapture log;
      std::shared_ptr<void> keep;
      const HWND hwnd = window.make(build, keep);
      ASSERT_NE(hwnd, nullptr);
      DWORD affinity = 0xFFFF;
      ASSERT_TRUE(GetWindowDisplayAffinity(hwnd, &affinity));
      keep.reset();
      std::vector<std::string> lines;
      for (const std::string& line : log.Lines()) {
        if (line.find("captures d'écran") != std::string::npos) lines.push_back(line);
      }
      ASSERT_EQ(lines.size(), 1u) << "the outcome, once";
      if (build < kExcludeFromCaptureBuild) {
        EXPECT_EQ(lines[0], who + ": non exclu des captures d'écran : Windows build " + std::to_string(build) +
                                ", l'exclusion demande la build 19041");
        EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
      } else if (affinity == WDA_EXCLUDEFROMCAPTURE) {
        EXPECT_EQ(lines[0], who + ": exclu des captures d'écran");
      } else {
        // Refused: the reason is logged and the window is left as it was (Wine refuses).
        EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
        EXPECT_EQ(lines[0].rfind(who + ": exclusion des captures d'écran refusée : ", 0), 0u) << lines[0];
        std::printf("%s, build %u: %s\n", who.c_str(), build, lines[0].c_str());
      }
    }
  }
}

}  // namespace
}  // namespace parivex::win32
