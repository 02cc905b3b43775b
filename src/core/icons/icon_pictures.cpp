// The icon pictures. Every measure is a fraction of the icon's side, except where a size
// needs its own: at 32 and 16 pixels lines get thicker than their share and details go, or
// they would blur into the background.
#include <cmath>

#include "core/icons/icons.h"
#include "core/render/path.h"

namespace parivex {
namespace {

constexpr Rgba8 kNavy{14, 27, 58, 255};
constexpr Rgba8 kBlue{30, 136, 229, 255};
constexpr Rgba8 kLightBlue{144, 212, 252, 255};
constexpr Rgba8 kRed{229, 40, 40, 255};
constexpr Rgba8 kDarkRed{110, 8, 8, 255};
constexpr Rgba8 kPaleRed{255, 160, 150, 255};
constexpr Rgba8 kDarkGrey{72, 72, 72, 255};
constexpr Rgba8 kGrey{150, 150, 150, 255};
constexpr Rgba8 kMidGrey{135, 135, 135, 255};
constexpr Rgba8 kToastBlue{25, 118, 210, 255};
constexpr Rgba8 kToastEye{187, 226, 253, 255};
constexpr Rgba8 kToastIris{66, 165, 245, 255};

constexpr double kPi = 3.14159265358979323846;

// How one icon size is drawn, in pixels.
struct Layout {
  double n;          // the side
  double eyeHalf;    // half the eye's width
  double eyeHeight;  // half the eye's height
  double iris;       // radii
  double pupil;      // 0: no pupil
  double outline;    // eye outline width, where an icon has one
  double ray;        // stroke width of the rays beside the eye
  double rayStart;   // rays run outwards from this distance from the centre...
  double rayLength;  // ...for this long
  int rays;          // rays on each side
  double raySpread;  // angle between neighbouring rays, in degrees
};

Layout layoutFor(int size) {
  const double n = size;
  Layout l{};
  l.n = n;
  if (size >= 48) {
    l.eyeHalf = 0.28 * n;
    l.eyeHeight = 0.17 * n;
    l.iris = 0.125 * n;
    l.pupil = 0.055 * n;
    l.outline = 0.045 * n;
    l.ray = 0.045 * n;
    l.rayStart = 0.335 * n;
    l.rayLength = 0.1 * n;
    l.rays = 3;
    l.raySpread = 32;
  } else if (size >= 32) {
    l.eyeHalf = 0.29 * n;
    l.eyeHeight = 0.18 * n;
    l.iris = 0.13 * n;
    l.pupil = 0.06 * n;
    l.outline = 2;
    l.ray = 2.2;
    l.rayStart = 0.29 * n + 2;
    l.rayLength = 3.4;
    l.rays = 3;
    l.raySpread = 36;
  } else {
    // Whole pixels where they matter: the eye spans whole rows and the iris whole pixels.
    l.eyeHalf = 0.31 * n;
    l.eyeHeight = std::round(0.19 * n);
    l.iris = std::round(0.125 * n);
    l.pupil = 0;
    l.outline = 1.1;
    l.ray = 1.5;
    l.rayStart = 0.31 * n + 0.8;
    l.rayLength = 1.7;
    l.rays = 2;
    l.raySpread = 50;
  }
  return l;
}

// The almond of the eye: two quadratic lids meeting at the corners. A quadratic curve
// reaches half way to its control point, so the control points sit at twice the height.
Path almond(double cx, double cy, double half, double height) {
  const double bulge = 2 * height;
  Path p;
  p.MoveTo(cx - half, cy);
  p.QuadTo(cx, cy - bulge, cx + half, cy);
  p.QuadTo(cx, cy + bulge, cx - half, cy);
  p.Close();
  return p;
}

Path circle(double cx, double cy, double r) {
  Path p;
  p.AddCircle(cx, cy, r);
  return p;
}

// Short rays fanning out from the centre on both sides of the eye, each stroked on its own.
void drawRays(Canvas& c, const Layout& l, double cx, double cy, Rgba8 colour) {
  for (int side : {-1, 1}) {
    for (int i = 0; i < l.rays; ++i) {
      const double angle = (i - (l.rays - 1) / 2.0) * l.raySpread * kPi / 180.0;
      const double dx = side * std::cos(angle), dy = std::sin(angle);
      const double from = l.rayStart, to = l.rayStart + l.rayLength;
      Path ray;
      ray.MoveTo(cx + dx * from, cy + dy * from);
      ray.LineTo(cx + dx * to, cy + dy * to);
      c.Stroke(ray, l.ray, colour);
    }
  }
}

// The iris is smaller than the almond is high, so it shows whole between the lids.
void drawEye(Canvas& c, const Layout& l, Rgba8 white, Rgba8 iris, Rgba8 pupil) {
  const double cx = l.n / 2, cy = l.n / 2;
  c.Fill(almond(cx, cy, l.eyeHalf, l.eyeHeight), white);
  c.Fill(circle(cx, cy, l.iris), iris);
  if (l.pupil > 0) c.Fill(circle(cx, cy, l.pupil), pupil);
}

}  // namespace

Canvas DrawTrayIcon(TrayIcon icon, int size) {
  Canvas c(size, size);
  Layout l = layoutFor(size);
  const double cx = l.n / 2, cy = l.n / 2;
  switch (icon) {
    case TrayIcon::Active: {
      Path square;
      const double margin = size >= 48 ? 0.03 * l.n : 0;
      square.AddRoundedRect(margin, margin, l.n - 2 * margin, l.n - 2 * margin, 0.2 * l.n);
      c.Fill(square, kNavy);
      drawEye(c, l, kBlue, kLightBlue, kNavy);
      drawRays(c, l, cx, cy, kLightBlue);
      break;
    }
    case TrayIcon::Alert:
      drawEye(c, l, kRed, kPaleRed, kDarkRed);
      drawRays(c, l, cx, cy, kRed);
      break;
    case TrayIcon::Inactive: {
      // Without rays the eye may take their room; a larger eye reads better in grey.
      for (double* d : {&l.eyeHalf, &l.eyeHeight, &l.iris, &l.pupil}) *d *= 1.3;
      const Path eye = almond(cx, cy, l.eyeHalf, l.eyeHeight);
      c.Fill(eye, kDarkGrey);
      c.Fill(circle(cx, cy, l.iris), kMidGrey);
      if (l.pupil > 0) c.Fill(circle(cx, cy, l.pupil), kDarkGrey);
      c.Stroke(eye, l.outline, kGrey);
      break;
    }
  }
  return c;
}

Canvas DrawToastIcon(int size) {
  Canvas c(size, size);
  const double n = size;
  Path square;
  square.AddRoundedRect(0.04 * n, 0.04 * n, 0.92 * n, 0.92 * n, 0.2 * n);
  c.Fill(square, kToastBlue);
  const double cx = n / 2, cy = n / 2;
  c.Fill(almond(cx, cy, 0.34 * n, 0.21 * n), kToastEye);
  c.Fill(circle(cx, cy, 0.15 * n), kToastIris);
  c.Fill(circle(cx, cy, 0.075 * n), kNavy);
  return c;
}

}  // namespace parivex
