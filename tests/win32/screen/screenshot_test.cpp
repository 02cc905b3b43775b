// What the user sees: screenshots of the X screen with the overlay and the mirror shown over a
// known background, compared with the pictures blended over what was there before.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>

#include "core/render/mirror_picture.h"
#include "core/render/overlay_picture.h"
#include "win32/screen/mirror_window.h"
#include "win32/screen/overlay_window.h"
#include "window_sync.h"
#include "x_screenshot.h"

namespace parivex::win32 {
namespace {

using testing::Sync;
using testing::XScreenshot;

constexpr COLORREF kBackground = RGB(200, 120, 40);
// Under part of the overlay and the whole mirror, and smaller than the screen: Wine without a
// window manager waits two seconds to hide a full-screen popup.
constexpr ScreenRect kBackdropRect{10, 10, 700, 500};

// An ordinary window of one colour, on a thread of its own, under the overlay.
class Backdrop {
 public:
  Backdrop()
      : thread_("backdrop", 4, {[this] {
                                  WNDCLASSEXW wc{};
                                  wc.cbSize = sizeof wc;
                                  wc.lpfnWndProc = DefWindowProcW;
                                  wc.hbrBackground = brush_.Get();
                                  wc.lpszClassName = L"ParivexTestBackdrop";
                                  RegisterClassExW(&wc);
                                  const ScreenRect r = kBackdropRect;
                                  hwnd_ = CreateWindowExW(0, L"ParivexTestBackdrop", L"", WS_POPUP | WS_VISIBLE, r.x,
                                                          r.y, r.width, r.height, nullptr, nullptr, nullptr, nullptr);
                                  UpdateWindow(hwnd_);
                                },
                                [this] {
                                  DestroyWindow(hwnd_);
                                  // The class holds this backdrop's brush, which goes with it.
                                  UnregisterClassW(L"ParivexTestBackdrop", nullptr);
                                }}) {}

 private:
  UniqueBrush brush_{CreateSolidBrush(kBackground)};
  HWND hwnd_ = nullptr;
  WindowThread thread_;
};

// A premultiplied RGBA picture placed on the screen.
struct Placed {
  std::vector<std::uint8_t> rgba;
  ScreenRect at;
  // The picture's pixel over `under`, as per-pixel alpha blends it; `under` where it is not.
  std::array<int, 3> Over(int x, int y, std::array<int, 3> under) const {
    const int px = x - at.x, py = y - at.y;
    if (px < 0 || py < 0 || px >= at.width || py >= at.height) return under;
    const std::size_t i = (static_cast<std::size_t>(py) * at.width + px) * 4;
    const int a = rgba[i + 3];
    std::array<int, 3> out;
    for (int c = 0; c < 3; ++c) out[c] = rgba[i + c] + (under[c] * (255 - a) + 127) / 255;
    return out;
  }
};

std::string shotPath(const std::string& name) { return std::string(PARIVEX_SHOT_DIR) + "/screen-" + name + ".png"; }

// Points spread over the screen, and more over the mirror's panel.
std::vector<POINT> samplePoints(int w, int h) {
  std::vector<POINT> points;
  for (int y = 5; y < h; y += 37)
    for (int x = 3; x < w; x += 41) points.push_back({x, y});
  for (int y = 24; y < 24 + kMirrorHeight; y += 7)
    for (int x = 24; x < 24 + kMirrorWidth; x += 9) points.push_back({x, y});
  return points;
}

// Takes screenshots until the sampled pixels are what `want` gives (±2 per channel): the
// compositor repaints on its own time, after the window has its picture, and tells nobody.
// Returns the last screenshot; the test fails with the first few differences when it never
// matches.
XScreenshot expectScreen(const std::string& name,
                         const std::function<std::array<int, 3>(int, int, const XScreenshot&)>& want) {
  XScreenshot shot;
  std::ostringstream diffs;
  for (int attempt = 0; attempt < 20; ++attempt) {
    shot = XScreenshot::Take(shotPath(name));
    if (shot.Empty()) continue;
    diffs.str("");
    int bad = 0;
    for (const POINT& p : samplePoints(shot.Width(), shot.Height())) {
      const auto got = shot.At(p.x, p.y);
      const auto exp = want(p.x, p.y, shot);
      bool ok = true;
      for (int c = 0; c < 3; ++c) ok = ok && std::abs(got[c] - exp[c]) <= 2;
      if (!ok && ++bad <= 5) {
        diffs << " (" << p.x << "," << p.y << ") got " << got[0] << "," << got[1] << "," << got[2] << " want "
              << exp[0] << "," << exp[1] << "," << exp[2] << ";";
      }
    }
    if (bad == 0) return shot;
    diffs << " " << bad << " points differ";
  }
  ADD_FAILURE() << name << ":" << (shot.Empty() ? std::string(" no screenshot (xwd, convert)") : diffs.str());
  return shot;
}

TEST(Screenshot, TheVeilTheAlertAndTheMirrorLookAsTheirPicturesBlendedOverTheScreen) {
  Backdrop backdrop;
  // Whatever the root window shows around it is part of the background too.
  const XScreenshot before = expectScreen("backdrop", [&](int x, int y, const XScreenshot& shot) {
    const ScreenRect& r = kBackdropRect;
    const bool in = x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
    return in ? std::array<int, 3>{200, 120, 40} : shot.At(x, y);
  });
  ASSERT_FALSE(before.Empty());
  const int w = before.Width(), h = before.Height();
  const auto under = [&](int x, int y) { return before.At(x, y); };

  // The settings' stripes and a strength of 0.35, given while hidden: drawn at the first Show.
  const MatrixConfig stripes{true, 2.0, {0, 0, 0, 255}, 0.42};
  auto overlay = NewOverlayWindow({});
  auto mirror = NewMirrorWindow();
  overlay->SetAlpha(0.35);
  overlay->UpdateMatrix(stripes);
  overlay->SetAlertMode(false);
  overlay->Show();
  Sync(overlay->Thread());
  const Placed veil{RenderOverlay(w, h, false, 0.35, stripes), {0, 0, w, h}};
  const XScreenshot watching =
      expectScreen("watching", [&](int x, int y, const XScreenshot&) { return veil.Over(x, y, under(x, y)); });

  // The alert, with the mirror above it showing a face from a real photograph.
  overlay->SetAlertMode(true);
  overlay->Show();
  Sync(overlay->Thread());
  const Placed alert{RenderOverlay(w, h, true, 0.35, stripes), {0, 0, w, h}};
  expectScreen("alert", [&](int x, int y, const XScreenshot&) { return alert.Over(x, y, under(x, y)); });

  std::ifstream pgm(std::string(PARIVEX_TESTDATA) + "/faces/f1_audrey.pgm", std::ios::binary);
  std::string magic;
  int fw = 0, fh = 0, maxValue = 0;
  pgm >> magic >> fw >> fh >> maxValue;
  pgm.get();
  auto gray = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(pgm), std::istreambuf_iterator<char>());
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(gray->size(), static_cast<std::size_t>(fw) * fh);
  constexpr int kCx = 166, kCy = 104, kSize = 104;  // the face the detector finds there
  const Placed panel{RenderMirror(kMirrorWidth, kMirrorHeight, cropFace(*gray, fw, fh, kCx, kCy, kSize)),
                     {24, 24, kMirrorWidth, kMirrorHeight}};
  const auto inFace = [](int x, int y) { return x >= 24 + 5 && y >= 24 + 5 && x < 24 + 215 && y < 24 + 155; };

  // The mirror above the alert, as an alert shows them. The face is opaque: its pixels are the
  // picture's, whatever lies below.
  mirror->Show();
  mirror->Update(gray, fw, fh, kCx, kCy, kSize);
  Sync(mirror->Thread());
  expectScreen("alert-mirror", [&](int x, int y, const XScreenshot& shot) {
    return inFace(x, y) ? panel.Over(x, y, {0, 0, 0}) : shot.At(x, y);
  });

  // The alert ends: the same veil as before it.
  mirror->Hide();
  overlay->SetAlertMode(false);
  overlay->Show();
  Sync(mirror->Thread());
  Sync(overlay->Thread());
  expectScreen("after-alert", [&](int x, int y, const XScreenshot&) { return watching.At(x, y); });

  // Hidden and shown again with the same picture: the window shows the copy it kept, the
  // overlay having let its own go once presented; the same veil.
  overlay->Hide();
  Sync(overlay->Thread());
  overlay->Show();
  Sync(overlay->Thread());
  expectScreen("shown-again", [&](int x, int y, const XScreenshot&) { return watching.At(x, y); });

  // The mirror alone over the background: the face at its place, and nothing drawn around the
  // panel. (Wine 8 blends a layered window by its alpha on the X screen only when the window
  // covers the whole monitor: the mirror's translucent ground and frame come out opaque, and
  // so does the overlay while the mirror is mapped above it, with xcompmgr or picom alike.
  // Windows blends both; the pictures themselves are tested to the byte in the core.)
  overlay->Hide();
  mirror->Show();
  mirror->Update(gray, fw, fh, kCx, kCy, kSize);
  Sync(overlay->Thread());
  Sync(mirror->Thread());
  const auto outsidePanel = [](int x, int y) { return x < 24 || y < 24 || x >= 24 + kMirrorWidth || y >= 24 + kMirrorHeight; };
  expectScreen("mirror", [&](int x, int y, const XScreenshot& shot) {
    if (inFace(x, y)) return panel.Over(x, y, {0, 0, 0});
    return outsidePanel(x, y) ? under(x, y) : shot.At(x, y);
  });
}

}  // namespace
}  // namespace parivex::win32
