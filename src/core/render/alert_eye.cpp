#include "core/render/picture_steps.h"

namespace parivex {
namespace {

Path almond(double ex, double ey, double s) {
  // The curves' vertical reach comes from an eye 0.7 × s high: control points at half of it.
  Path p;
  p.MoveTo(ex - 0.5 * s, ey);
  p.QuadTo(ex, ey - 0.35 * s, ex + 0.5 * s, ey);
  p.QuadTo(ex, ey + 0.35 * s, ex - 0.5 * s, ey);
  p.Close();
  return p;
}

}  // namespace

void drawAlertEye(Canvas& canvas, double ex, double ey, double s) {
  const Path eye = almond(ex, ey, s);
  canvas.Fill(eye, {31, 9, 9, 255});
  Path iris;
  iris.AddCircle(ex, ey, 0.23 * s);
  canvas.Fill(iris, {255, 171, 128, 255});
  Path pupil;
  pupil.AddCircle(ex, ey, 0.12 * s);
  canvas.Fill(pupil, {13, 2, 2, 255});
  canvas.Stroke(eye, 0.06 * s, {244, 67, 54, 191});
  // The slash reaches 0.55 of the eye's height above and below its centre.
  Path slash;
  slash.MoveTo(ex + 0.35 * s, ey - 0.385 * s);
  slash.LineTo(ex - 0.25 * s, ey + 0.385 * s);
  canvas.Stroke(slash, 0.09 * s, {244, 67, 54, 229});
}

}  // namespace parivex
