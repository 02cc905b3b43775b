// The pictures against their baselines, in one run (the machine is shared: compare ratios
// within a run, and use repetitions for medians):
//
//   parivex_render_bench --benchmark_repetitions=7 --benchmark_report_aggregates_only=true
//
// - Fill: a fresh canvas filled with one colour, the floor for any full-screen picture.
// - Watching: the watching picture as the overlay gets it (fresh canvas, pixels handed out),
//   plain veil (0) and stripes (1); WatchingCairo: the same picture drawn with cairo the plain
//   way, every stripe stroked on its own.
// - Alert: the alert picture with its font already read and parsed (as after the first alert).
// - Mirror: the mirror picture with a face from a 320 × 240 frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/render/mirror_picture.h"
#include "core/render/overlay_picture.h"
#include "core/render/picture_steps.h"
#include "core/text/font_search.h"

#ifdef PARIVEX_BENCH_CAIRO
#include <cairo.h>
#endif

namespace parivex {
namespace {

MatrixConfig settings(bool matrix) {
  MatrixConfig m;  // the settings' defaults: Coefficient 2, black, StripeAlpha 0.42
  m.Enabled = matrix;
  return m;
}

void Fill(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) {
    Canvas c(w, h);
    c.FillRect(0, 0, w, h, {0, 0, 0, 127});
    std::vector<std::uint8_t> px = std::move(c).TakePixels();
    benchmark::DoNotOptimize(px.data());
  }
}

void Watching(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const MatrixConfig m = settings(state.range(2) != 0);
  for (auto _ : state) {
    std::vector<std::uint8_t> px = RenderOverlay(w, h, false, 0.5, m);
    benchmark::DoNotOptimize(px.data());
  }
}

#ifdef PARIVEX_BENCH_CAIRO
void WatchingCairo(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const bool matrix = state.range(2) != 0;
  const double alpha = 0.5;
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    const double width = w, height = h;
    if (!matrix) {
      cairo_set_source_rgba(cr, 0, 0, 0, std::floor(255 * alpha) / 255);
      cairo_rectangle(cr, 0, 0, width, height);
      cairo_fill(cr);
    } else {
      cairo_set_source_rgba(cr, 0, 0, 0, std::floor(255 * 0.4 * alpha) / 255);
      cairo_rectangle(cr, 0, 0, width, height);
      cairo_fill(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, std::floor(255 * 2 * 0.42 * alpha) / 255);
      const double period = 40;
      cairo_set_line_width(cr, period / 2);
      cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
      cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
      const double d = std::sqrt(width * width + height * height);
      for (double x = -d; x < d + width; x += period) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x + height, height);
        cairo_stroke(cr);
      }
    }
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
}
#endif

void Alert(benchmark::State& state) {
  const char* font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  if (!std::filesystem::exists(font)) {
    state.SkipWithError("fonts-dejavu-core is not installed");
    return;
  }
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const FontSearch fonts({font});
  {
    Canvas warm(w, h);
    renderAlert(warm, w, h, fonts);  // reads and parses the font once, as the program does
  }
  for (auto _ : state) {
    Canvas c(w, h);
    renderAlert(c, w, h, fonts);
    std::vector<std::uint8_t> px = toRGBA(std::move(c), w, h);
    benchmark::DoNotOptimize(px.data());
  }
}

void Mirror(benchmark::State& state) {
  std::vector<std::uint8_t> frame(320 * 240);
  for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i * 7 % 251);
  for (auto _ : state) {
    std::vector<std::uint8_t> px = RenderMirror(kMirrorWidth, kMirrorHeight, cropFace(frame, 320, 240, 150, 110, 50));
    benchmark::DoNotOptimize(px.data());
  }
}

BENCHMARK(Fill)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(Watching)
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
#ifdef PARIVEX_BENCH_CAIRO
BENCHMARK(WatchingCairo)
    ->ArgsProduct({{1920}, {1080}, {0, 1}})
    ->ArgsProduct({{3840}, {2160}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK(Alert)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
BENCHMARK(Mirror)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace parivex

BENCHMARK_MAIN();
