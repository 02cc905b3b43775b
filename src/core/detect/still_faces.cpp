#include "core/detect/still_faces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

// Why the figures of still_faces.h hold (measured with the program's detector on the test
// data; tests/core/detect/still_faces_test.cpp keeps them true and prints them):
// - The detector's jitter on a picture that does not move, filmed with camera noise of spread
//   1 to 5 grey levels: a box's centre strays at most 0.10 of its size from the mean box (0.04
//   for all but the two weakest faces), its size at most 0.23 (0.12 for all but the weakest,
//   scored 14.8). kPutCentre 0.15 and kPutSize 0.30 hold every one of those boxes; a face that
//   walks, leans or turns leaves them within a second. One stray box starts a track of its own
//   and leaves the old one waiting (kMissMs), so it breaks nothing.
// - Life on the clips of a talking face (one face, and two faces in every frame), played at
//   10 frames a second as the program sees them, each frame compared with its window's
//   reference: every live face changes by more than 4 spreads of noise on at least 10.9 % of
//   its box in its worst window with camera noise of spread 3 added, 5.3 % with spread 5, and
//   on more than half of it without added noise. A photograph pasted into the same clips and
//   filmed the same way, the room's light drifting by 15 grey levels, never goes past 0.06 %
//   (0.17 % with spread 5); noise alone past four spreads is 0.006 %. kLifeShare 0.5 % lies
//   between them: ten times below the live faces' worst under heavy noise, three times above
//   the photographs' worst under it. The margin is the wider on the live side on purpose: a
//   live face taken for a photograph would silence an onlooker, a photograph taken for a live
//   face only keeps an alert that Ctrl+Maj+C ends.
// - The camera's noise is measured around the faces, whose movement would pass for noise: on
//   those clips it comes out at 3.8 to 5.4 grey levels frame to frame for noise of spread 3
//   (4.2 exactly), 6.1 to 8.4 for spread 5 (7.1).
// - No live face goes without life for two windows in a row on those clips; kStillMs is four
//   times that.

namespace parivex {
namespace {

// Fewer usable pixels than this say nothing about the camera's noise.
constexpr std::uint32_t kMinNoiseSamples = 256;
// A spread of noise from the median absolute deviation of a normal distribution.
constexpr double kMadToSpread = 1.4826;

// Time from `since` to `now`, saturated instead of overflowing.
std::int64_t elapsedMs(std::int64_t since, std::int64_t now) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(now, since, &out)) {
    return now > since ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

bool usable(int a, int b) {
  return std::min(a, b) >= StillFaces::kClipLow && std::max(a, b) <= StillFaces::kClipHigh;
}

bool holdsFrame(const Frame& frame, std::size_t bytes) {
  return frame.Width > 0 && frame.Height > 0 &&
         static_cast<std::size_t>(frame.Width) * static_cast<std::size_t>(frame.Height) <= bytes;
}

}  // namespace

namespace {

// The sampled pixels' differences: a histogram (differences run from -255 to 255), their sum
// and their number.
struct Samples {
  std::array<std::uint32_t, 511> histogram{};
  std::int64_t sum = 0;
  std::uint32_t count = 0;
};

// Every fourth column of one row from `from` up to `to`.
void sampleRow(const std::uint8_t* a, const std::uint8_t* b, int from, int to, Samples& s) {
  for (int x = (from + 3) / 4 * 4; x < to; x += 4) {
    const int p = a[x];
    const int q = b[x];
    // Without a branch: whether a pixel is usable is as good as random, a branch on it is
    // mispredicted half the time.
    const int inRange = usable(p, q) ? 1 : 0;
    s.histogram[static_cast<std::size_t>(p - q + 255)] += static_cast<std::uint32_t>(inRange);
    s.sum += inRange * (p - q);
    s.count += static_cast<std::uint32_t>(inRange);
  }
}

// Every other row, every fourth column, the faces' boxes left out (the first 16 of them).
Samples sample(const Frame& now, const std::vector<std::uint8_t>& before, const std::vector<FaceBox>& leaveOut) {
  Samples s;
  const int w = now.Width;
  constexpr std::size_t kMaxLeftOut = 16;
  std::array<std::pair<int, int>, kMaxLeftOut> ranges{};
  for (int y = 0; y < now.Height; y += 2) {
    const std::uint8_t* a = now.Gray.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* b = before.data() + static_cast<std::size_t>(y) * w;
    std::size_t n = 0;
    for (const FaceBox& f : leaveOut) {
      if (n == kMaxLeftOut) break;
      const long long top = static_cast<long long>(f.CenterY) - f.Size / 2;
      if (y < top || y >= top + f.Size) continue;
      const long long left = static_cast<long long>(f.CenterX) - f.Size / 2;
      ranges[n++] = {static_cast<int>(std::clamp<long long>(left, 0, w)),
                     static_cast<int>(std::clamp<long long>(left + f.Size, 0, w))};
    }
    std::sort(ranges.begin(), ranges.begin() + static_cast<std::ptrdiff_t>(n));
    int x = 0;
    for (std::size_t i = 0; i < n; ++i) {
      if (ranges[i].first > x) sampleRow(a, b, x, ranges[i].first, s);
      x = std::max(x, ranges[i].second);
    }
    sampleRow(a, b, x, w, s);
  }
  return s;
}

}  // namespace

FrameChange MeasureChange(const Frame& now, const std::vector<std::uint8_t>& before, const std::vector<FaceBox>& faces) {
  FrameChange out{0, StillFaces::kNoiseFloor};
  if (!holdsFrame(now, now.Gray.size()) || !holdsFrame(now, before.size())) return out;
  // Some ten thousand pixels of a camera frame: plenty for a spread, and cheap beside the
  // detector. The faces are what is judged, and a moving one would pass for noise: the
  // camera's noise is measured around them, or on the whole picture when they fill it.
  Samples s = sample(now, before, faces);
  if (s.count < kMinNoiseSamples && !faces.empty()) s = sample(now, before, {});
  const auto& histogram = s.histogram;
  const std::uint32_t samples = s.count;
  const std::int64_t sum = s.sum;
  if (samples < kMinNoiseSamples) return out;
  out.Brightness = static_cast<double>(sum) / samples;
  // The median of |d - brightness|, folded about the whole difference nearest the brightness
  // change, each whole distance k spread evenly over [k - 0.5, k + 0.5] (0 over [0, 0.5]) so
  // that a spread of a grey level or two is not rounded to 0 or 1.
  const int centre = static_cast<int>(std::lround(out.Brightness)) + 255;
  const double half = samples / 2.0;
  double below = 0;
  double median = 0;
  for (int k = 0; k <= 510; ++k) {
    std::uint32_t here = 0;
    if (centre + k <= 510) here += histogram[static_cast<std::size_t>(centre + k)];
    if (k > 0 && centre - k >= 0) here += histogram[static_cast<std::size_t>(centre - k)];
    if (below + here >= half) {
      const double from = k == 0 ? 0.0 : k - 0.5;
      const double width = k == 0 ? 0.5 : 1.0;
      median = from + width * (half - below) / here;
      break;
    }
    below += here;
  }
  out.Noise = std::max(StillFaces::kNoiseFloor, kMadToSpread * median);
  return out;
}

BoxChange MeasureBox(const Frame& now, const std::vector<std::uint8_t>& before, const FaceBox& box,
                     const FrameChange& change) {
  BoxChange out;
  if (!holdsFrame(now, now.Gray.size()) || !holdsFrame(now, before.size())) return out;
  const long long left = static_cast<long long>(box.CenterX) - box.Size / 2;
  const long long top = static_cast<long long>(box.CenterY) - box.Size / 2;
  const int x0 = static_cast<int>(std::clamp<long long>(left, 0, now.Width));
  const int x1 = static_cast<int>(std::clamp<long long>(left + box.Size, 0, now.Width));
  const int y0 = static_cast<int>(std::clamp<long long>(top, 0, now.Height));
  const int y1 = static_cast<int>(std::clamp<long long>(top + box.Size, 0, now.Height));
  if (x1 <= x0 || y1 <= y0) return out;
  out.Pixels = static_cast<std::int64_t>(x1 - x0) * (y1 - y0);
  // A whole difference d lies beyond brightness ± t exactly when d > floor(brightness + t) or
  // d < ceil(brightness - t).
  const double t = StillFaces::kLifeSigmas * change.Noise;
  const auto over = static_cast<std::int16_t>(std::clamp(std::floor(change.Brightness + t), -1024.0, 1024.0));
  const auto under = static_cast<std::int16_t>(std::clamp(std::ceil(change.Brightness - t), -1024.0, 1024.0));
  const int w = now.Width;
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* a = now.Gray.data() + static_cast<std::size_t>(y) * w;
    const std::uint8_t* b = before.data() + static_cast<std::size_t>(y) * w;
    // Without branches, in 16-bit lanes, so that the compiler runs it in vector registers.
    std::int32_t usableRow = 0;
    std::int32_t changedRow = 0;
    for (int x = x0; x < x1; ++x) {
      const std::int16_t p = a[x];
      const std::int16_t q = b[x];
      const std::int16_t low = p < q ? p : q;
      const std::int16_t high = p < q ? q : p;
      const std::int16_t d = static_cast<std::int16_t>(p - q);
      const std::int16_t inRange = (low >= StillFaces::kClipLow) & (high <= StillFaces::kClipHigh);
      usableRow += inRange;
      changedRow += inRange & ((d > over) | (d < under));
    }
    out.Usable += usableRow;
    out.Changed += changedRow;
  }
  return out;
}

bool ShowsLife(const BoxChange& box) {
  if (box.Usable * 4 < box.Pixels || box.Pixels == 0) return true;
  return box.Changed >= StillFaces::kLifeMinPixels &&
         static_cast<double>(box.Changed) > StillFaces::kLifeShare * static_cast<double>(box.Usable);
}

bool ShowsLife(const Frame& now, const std::vector<std::uint8_t>& before, const FaceBox& box,
               const FrameChange& change) {
  return ShowsLife(MeasureBox(now, before, box, change));
}

FaceBox StillFaces::Track::Mean() const {
  return {static_cast<int>(sumX / boxes), static_cast<int>(sumY / boxes), static_cast<int>(sumSize / boxes)};
}

void StillFaces::Track::Restart(const FaceBox& box, std::int64_t nowMs) {
  sumX = box.CenterX;
  sumY = box.CenterY;
  sumSize = box.Size;
  boxes = 1;
  stillSinceMs = nowMs;
  lastSeenMs = nowMs;
}

void StillFaces::Reset() {
  tracks_.clear();
  hasReference_ = false;
  hasLast_ = false;
}

int StillFaces::trackFor(const FaceBox& face) const {
  int best = -1;
  double bestDistance = 0;
  for (std::size_t i = 0; i < tracks_.size(); ++i) {
    const Track& t = tracks_[i];
    if (t.taken) continue;
    const double n = static_cast<double>(t.boxes);
    const double size = t.sumSize / n;
    const double dx = face.CenterX - t.sumX / n;
    const double dy = face.CenterY - t.sumY / n;
    if (std::abs(dx) > kPutCentre * size || std::abs(dy) > kPutCentre * size ||
        std::abs(face.Size - size) > kPutSize * size) {
      continue;
    }
    const double distance = dx * dx + dy * dy;
    if (best < 0 || distance < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = distance;
    }
  }
  return best;
}

void StillFaces::Observe(const DetectionInput& input, const Frame& frame, std::vector<FaceStillness>& out) {
  out.assign(input.Faces.size(), FaceStillness{});
  for (std::size_t i = 0; i < out.size(); ++i) out[i].Place = input.Faces[i];
  if (!holdsFrame(frame, frame.Gray.size())) {
    // Nothing can be judged on a frame without its pixels: every face counts.
    Reset();
    for (FaceStillness& v : out) v.Alive = true;
    return;
  }
  const std::int64_t now = input.Timestamp;
  if (hasLast_) {
    const std::int64_t gap = elapsedMs(lastMs_, now);
    if (gap < 0 || gap > kGapMs) Reset();
  }
  if (hasReference_ && (referenceWidth_ != frame.Width || referenceHeight_ != frame.Height)) Reset();
  lastMs_ = now;
  hasLast_ = true;

  const FrameChange change = hasReference_ ? MeasureChange(frame, reference_, input.Faces) : FrameChange{};
  std::erase_if(tracks_, [&](const Track& t) { return elapsedMs(t.lastSeenMs, now) > kMissMs; });
  for (Track& t : tracks_) t.taken = false;
  if (tracks_.capacity() < kMaxTracks) tracks_.reserve(kMaxTracks);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const FaceBox& face = input.Faces[i];
    FaceStillness& verdict = out[i];
    // The first frame of a run has nothing to be compared with: no life, and no stillness yet.
    verdict.Alive = hasReference_ && ShowsLife(frame, reference_, face, change);
    const int found = trackFor(face);
    if (found < 0) {
      if (tracks_.size() < kMaxTracks) {
        Track& t = tracks_.emplace_back();
        t.Restart(face, now);
        t.taken = true;
      }
      continue;
    }
    Track& t = tracks_[static_cast<std::size_t>(found)];
    t.taken = true;
    if (verdict.Alive) {
      // Its past position no longer matters: a live face is followed from where it is now.
      t.Restart(face, now);
    } else {
      t.sumX += face.CenterX;
      t.sumY += face.CenterY;
      t.sumSize += face.Size;
      ++t.boxes;
      t.lastSeenMs = now;
    }
    verdict.StillForMs = std::max<std::int64_t>(0, elapsedMs(t.stillSinceMs, now));
    verdict.Place = t.Mean();
  }

  if (!hasReference_ || elapsedMs(referenceMs_, now) >= kWindowMs) {
    reference_.assign(frame.Gray.begin(),
                      frame.Gray.begin() + static_cast<std::ptrdiff_t>(frame.Width) * frame.Height);
    referenceWidth_ = frame.Width;
    referenceHeight_ = frame.Height;
    referenceMs_ = now;
    hasReference_ = true;
  }
}

}  // namespace parivex
