// StillFaces: tells the faces that never move (a photograph on the desk, a poster or a painting
// on the wall, a face on a packet) from live ones, frame after frame.
//
// A face is still when its box has stayed put and its pixels have shown no life, both for as
// long as StillForMs says:
// - The box stays put: each face is followed from frame to frame as a track. A face belongs to
//   the track whose mean box it lies within the detector's own jitter of; one that lies further
//   from every track has moved, and starts a track of its own. A track that no face has joined
//   for kMissMs is dropped.
// - The pixels show no life: every frame is compared with a reference frame taken up to
//   kWindowMs before it (each window of a second has its own reference). Inside the face's
//   box, once the whole picture's brightness change is taken out, a pixel that changed by more
//   than kLifeSigmas times the camera's noise level (measured on the same two frames, over
//   the whole picture) is a sign of life; a share of such pixels above kLifeShare is life. A
//   blink, a word or a nod moves the eyes' and mouth's edges by tens of grey levels; noise
//   alone almost never goes past four times its own spread.
// Why these figures hold is measured on the test data and told in still_faces.cpp.
//
// Pixels that touch black or white (below kClipLow or above kClipHigh in either frame) take no
// part: their noise is cut off, and a brightness change moves them less than the rest.
//
// The rule runs on every analysed frame and costs about a fiftieth of the detector's time
// (bench/detect): one pass over an eighth of the frame's pixels, one over each face's box, and
// a copy of the frame once a second.
//
// Lifecycle: one object per frame path, fed the analysed frames in order. A frame more than
// kGapMs after the one before (the camera was stopped), a frame time that goes back, or a
// change of frame size starts afresh. Threads: one thread at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/types.h"

namespace parivex {

// The verdict on one face of a frame.
struct FaceStillness {
  // This frame shows life in the face's box: its pixels changed beyond the camera's noise.
  bool Alive = false;
  // How long the face's box has stayed put without life, up to this frame; 0 for a face that
  // has just come into view, moved, or shown life.
  std::int64_t StillForMs = 0;
  // Where the face stands: the mean of its track's boxes since the track began or last showed
  // life, which averages the detector's jitter out.
  FaceBox Place;
  friend bool operator==(const FaceStillness&, const FaceStillness&) = default;
};

// The change between two frames over the whole picture.
struct FrameChange {
  double Brightness = 0;  // mean change of a pixel, grey levels
  double Noise = 0;       // spread (standard deviation) of the change, brightness taken out
};

// Measured on every other row and every fourth column, pixels near black or white left out,
// and the faces' boxes left out too: a face is what is judged, and one that moves would pass
// for noise (when the faces leave too few pixels, the whole picture is measured). Noise is the
// robust spread (1.4826 times the median absolute deviation) and never below kNoiseFloor: with
// fewer than a few hundred usable pixels it is kNoiseFloor and the brightness change 0.
FrameChange MeasureChange(const Frame& now, const std::vector<std::uint8_t>& before,
                          const std::vector<FaceBox>& faces = {});

// What changed inside a face's box (cut to the frame) between `before` and `now`: of its
// pixels, those usable (not near black or white in either frame), and of those, the ones that
// changed by more than kLifeSigmas times the noise once the brightness change is taken out.
struct BoxChange {
  std::int64_t Pixels = 0;
  std::int64_t Usable = 0;
  std::int64_t Changed = 0;
  // Changed / Usable; 0 when nothing is usable.
  double Share() const { return Usable > 0 ? static_cast<double>(Changed) / static_cast<double>(Usable) : 0.0; }
};
BoxChange MeasureBox(const Frame& now, const std::vector<std::uint8_t>& before, const FaceBox& box,
                     const FrameChange& change);

// Whether the box shows life: more than kLifeShare of its usable pixels, and at least
// kLifeMinPixels, changed. A box of which fewer than a quarter of the pixels are usable (or
// none lies in the frame) cannot be judged and counts as alive: a face is taken for still
// only on evidence.
bool ShowsLife(const BoxChange& box);
bool ShowsLife(const Frame& now, const std::vector<std::uint8_t>& before, const FaceBox& box,
               const FrameChange& change);

class StillFaces {
 public:
  // A face still this long is still for good (the watch then ignores it).
  static constexpr std::int64_t kStillMs = 8'000;
  // Each reference frame serves for this long.
  static constexpr std::int64_t kWindowMs = 1'000;
  static constexpr std::int64_t kMissMs = 1'500;
  static constexpr std::int64_t kGapMs = 3'000;
  // The box stays put while its centre lies within kPutCentre of the track's mean size from
  // the track's mean centre (on each axis) and its size within kPutSize of the mean size.
  static constexpr double kPutCentre = 0.15;
  static constexpr double kPutSize = 0.30;
  static constexpr double kLifeSigmas = 4.0;
  static constexpr double kLifeShare = 0.005;
  static constexpr int kLifeMinPixels = 3;
  static constexpr double kNoiseFloor = 1.0;
  static constexpr int kClipLow = 8;
  static constexpr int kClipHigh = 247;
  static constexpr std::size_t kMaxTracks = 32;

  // Judges the faces of one analysed frame: `out` gets one verdict per face of input.Faces,
  // in order. input.Timestamp is the time base. A frame whose buffer does not hold its
  // Width x Height pixels gives every face the verdict "alive" and starts afresh.
  void Observe(const DetectionInput& input, const Frame& frame, std::vector<FaceStillness>& out);

  // Forgets every track and the reference frame.
  void Reset();

 private:
  struct Track {
    std::int64_t sumX = 0;
    std::int64_t sumY = 0;
    std::int64_t sumSize = 0;
    std::int64_t boxes = 0;
    std::int64_t stillSinceMs = 0;
    std::int64_t lastSeenMs = 0;
    bool taken = false;  // a face of this frame joined it
    FaceBox Mean() const;
    void Restart(const FaceBox& box, std::int64_t nowMs);
  };

  int trackFor(const FaceBox& face) const;  // -1: none

  std::vector<Track> tracks_;
  std::vector<std::uint8_t> reference_;
  int referenceWidth_ = 0;
  int referenceHeight_ = 0;
  std::int64_t referenceMs_ = 0;
  bool hasReference_ = false;
  std::int64_t lastMs_ = 0;
  bool hasLast_ = false;
};

}  // namespace parivex
