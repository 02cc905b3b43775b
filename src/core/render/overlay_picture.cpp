#include "core/render/overlay_picture.h"

#include <utility>

#include "core/render/picture_steps.h"

namespace parivex {

std::vector<std::uint8_t> toRGBA(Canvas&& canvas, int, int) { return std::move(canvas).TakePixels(); }

std::vector<std::uint8_t> RenderOverlay(int w, int h, bool alert, double alpha, const MatrixConfig& m,
                                        std::span<const PixelRect> monitors) {
  Canvas canvas(w, h);
  if (canvas.Width() == 0) return {};
  if (alert) {
    renderAlert(canvas, monitors);
  } else {
    renderMatrix(canvas, w, h, alpha, m);
  }
  return toRGBA(std::move(canvas), w, h);
}

}  // namespace parivex
