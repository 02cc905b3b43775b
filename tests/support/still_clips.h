// Clips made from the shared test data when a test runs (none is kept in the repository): a
// still picture's face pasted into a recorded clip, as a photograph on the wall behind the
// user would stand, then the whole frame filmed as a webcam films it: noise on every pixel and
// a slow drift of the room's brightness. The clips are 40 frames long and loop; the program
// plays 10 frames a second, so 8 seconds are 80 frames.
//
// Header-only and deterministic (the noise comes from a fixed seed and the generator's own
// numbers, not from a library's distribution), so the native tests and the Windows tests
// build the very same frames. Any thread; nothing shared.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/base/types.h"
#include "support/pgm.h"

namespace parivex::testing {

inline constexpr int kClipWidth = 320;
inline constexpr int kClipHeight = 240;
inline constexpr std::int64_t kFramePeriodMs = 100;  // the program's 10 frames a second

inline std::filesystem::path TestData() { return std::filesystem::path(PARIVEX_TESTDATA); }

// The frames of tests/data/clips/<name> (320 x 240 grey, back to back); none when unreadable.
inline std::vector<Frame> ReadClip(const std::string& name) {
  std::ifstream in(TestData() / "clips" / name, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  constexpr std::size_t kFrameBytes = static_cast<std::size_t>(kClipWidth) * kClipHeight;
  std::vector<Frame> frames;
  for (std::size_t at = 0; at + kFrameBytes <= bytes.size(); at += kFrameBytes) {
    Frame frame;
    frame.Width = kClipWidth;
    frame.Height = kClipHeight;
    frame.Gray.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                      bytes.begin() + static_cast<std::ptrdiff_t>(at + kFrameBytes));
    frames.push_back(std::move(frame));
  }
  return frames;
}

// tests/data/faces/<name>.pgm; an empty frame when unreadable.
inline Frame ReadPicture(const std::string& name) { return ReadPgm(TestData() / "faces" / (name + ".pgm")); }

// A square of side `Side` cut around (FromX, FromY) of a picture and pasted centred on
// (ToX, ToY): a photograph standing in the scene.
struct Poster {
  std::string Picture;
  int FromX = 0;
  int FromY = 0;
  int Side = 0;
  int ToX = 0;
  int ToY = 0;
};

// The photograph on the wall behind the one-face clip's speaker: the astronaut's face (the
// detector finds it at 144,52, side 51), in the free wall left of the speaker.
inline const Poster kPosterBesideOneFace{"f1_astronaut", 144, 52, 80, 52, 50};
// Between the two speakers of the two-face clip: a face of the group photograph (67,98, 43).
inline const Poster kPosterBetweenTwoFaces{"f4_vfa_sample6", 67, 98, 60, 159, 95};

inline void Paste(Frame& frame, const Frame& picture, const Poster& poster) {
  for (int y = 0; y < poster.Side; ++y) {
    for (int x = 0; x < poster.Side; ++x) {
      const int sx = poster.FromX - poster.Side / 2 + x, sy = poster.FromY - poster.Side / 2 + y;
      const int dx = poster.ToX - poster.Side / 2 + x, dy = poster.ToY - poster.Side / 2 + y;
      if (sx < 0 || sy < 0 || sx >= picture.Width || sy >= picture.Height) continue;
      if (dx < 0 || dy < 0 || dx >= frame.Width || dy >= frame.Height) continue;
      frame.Gray[static_cast<std::size_t>(dy) * frame.Width + dx] =
          picture.Gray[static_cast<std::size_t>(sy) * picture.Width + sx];
    }
  }
}

// The camera: noise of spread `Noise` grey levels on every pixel of every frame, and the room's
// brightness drifting slowly, a sine of `Drift` grey levels over `DriftPeriodMs`.
struct Camera {
  double Noise = 3.0;
  double Drift = 15.0;
  std::int64_t DriftPeriodMs = 16'000;
  std::uint32_t Seed = 20'240'611;
};

class Filming {
 public:
  explicit Filming(const Camera& camera) : camera_(camera), random_(camera.Seed) {}

  // Films `frame` as the frame shown at `atMs` from the start.
  void Film(Frame& frame, std::int64_t atMs) {
    const double pi = std::acos(-1.0);
    const double drift = camera_.Drift * std::sin(2 * pi * static_cast<double>(atMs) /
                                                  static_cast<double>(camera_.DriftPeriodMs));
    for (std::uint8_t& p : frame.Gray) {
      const double v = p + drift + (camera_.Noise > 0 ? camera_.Noise * gaussian() : 0.0);
      p = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
    }
  }

 private:
  // Box and Muller's transform on the generator's own numbers, which the standard fixes.
  double gaussian() {
    if (spare_) {
      spare_ = false;
      return next_;
    }
    const double u = (static_cast<double>(random_()) + 1.0) / 4294967297.0;
    const double v = static_cast<double>(random_()) / 4294967296.0;
    const double r = std::sqrt(-2.0 * std::log(u));
    const double pi = std::acos(-1.0);
    next_ = r * std::sin(2 * pi * v);
    spare_ = true;
    return r * std::cos(2 * pi * v);
  }

  Camera camera_;
  std::mt19937 random_;
  bool spare_ = false;
  double next_ = 0;
};

// `count` frames of the looped clip (or of the still picture, when `clip` holds one frame),
// with the posters pasted in and filmed by `camera`.
inline std::vector<Frame> BuildClip(const std::vector<Frame>& clip, int count,
                                    const std::vector<Poster>& posters, const Camera& camera) {
  std::vector<Frame> pictures;
  for (const Poster& p : posters) pictures.push_back(ReadPicture(p.Picture));
  Filming filming(camera);
  std::vector<Frame> out;
  if (clip.empty()) return out;
  for (int i = 0; i < count; ++i) {
    Frame frame = clip[static_cast<std::size_t>(i) % clip.size()];
    for (std::size_t k = 0; k < posters.size(); ++k) Paste(frame, pictures[k], posters[k]);
    filming.Film(frame, i * kFramePeriodMs);
    out.push_back(std::move(frame));
  }
  return out;
}

// `count` frames of `picture` panned left by `pixelsPerFrame` a frame (what leaves on the left is
// gone, black comes in on the right), filmed by `camera`: the camera turning.
inline std::vector<Frame> PannedClip(const Frame& picture, int count, int pixelsPerFrame, const Camera& camera) {
  Filming filming(camera);
  std::vector<Frame> out;
  for (int i = 0; i < count; ++i) {
    Frame frame;
    frame.Width = picture.Width;
    frame.Height = picture.Height;
    frame.Gray.assign(picture.Gray.size(), 0);
    const int shift = std::min(picture.Width, i * pixelsPerFrame);
    for (int y = 0; y < picture.Height; ++y) {
      const auto row = picture.Gray.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width;
      std::copy(row + shift, row + picture.Width, frame.Gray.begin() + static_cast<std::ptrdiff_t>(y) * picture.Width);
    }
    filming.Film(frame, i * kFramePeriodMs);
    out.push_back(std::move(frame));
  }
  return out;
}

}  // namespace parivex::testing
