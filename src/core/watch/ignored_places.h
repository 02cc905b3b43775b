// IgnoredPlaces: the places in the camera's picture where a face does not count toward the
// alert. A place is remembered when the user acknowledges an alert (the onlookers of that
// alert, where they stand) or when a face there has been still long enough to be a photograph
// or a poster. A face anywhere else counts as always, so a new onlooker still raises the alert.
//
// A face stands at a place when its centre lies within a quarter of the place's size from the
// place's centre and its size within 20 % of the place's. A place takes at most one face per
// frame. A place is forgotten once no face has been seen there for kForgetAfterMs of frame
// time (measured at the next frame, so a pause that outlasts it forgets it too), and by
// Clear.
//
// Lifecycle: the state machine owns one and clears it on Stop. Threads: none of its own; the
// owner's lock guards it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/base/types.h"

namespace parivex {

enum class PlaceOrigin {
  Acknowledged,  // the user acknowledged an alert with a face there
  Still,         // a face there never moved: it counts again once it shows life
};

struct IgnoredPlace {
  FaceBox Box;
  std::int64_t LastSeenMs = 0;  // frame time of the last face seen there
  PlaceOrigin Origin = PlaceOrigin::Acknowledged;
  friend bool operator==(const IgnoredPlace&, const IgnoredPlace&) = default;
};

class IgnoredPlaces {
 public:
  static constexpr std::int64_t kForgetAfterMs = 10'000;
  // More places than faces ever stand in one picture; past it the place seen longest ago goes.
  static constexpr std::size_t kMaxPlaces = 32;

  // Whether `face` stands at `place`.
  static bool Covers(const FaceBox& place, const FaceBox& face);

  // Forgets every place where no face has been seen for kForgetAfterMs at frame time `nowMs`.
  void ForgetUnseen(std::int64_t nowMs);
  // For each face in order, the index of the place it stands at, or -1: the first free place
  // that covers it, so that each place takes one face at most. `out` is reused.
  void Match(const std::vector<FaceBox>& faces, std::vector<int>& out) const;
  // The first place of that origin that covers `face`, or -1.
  int Find(const FaceBox& face, PlaceOrigin origin) const;
  void Seen(int place, std::int64_t nowMs);
  // A new place, seen at `nowMs`.
  void Remember(const FaceBox& box, std::int64_t nowMs, PlaceOrigin origin);
  void Forget(int place);
  void ForgetAll(PlaceOrigin origin);
  void Clear() { places_.clear(); }

  const std::vector<IgnoredPlace>& Places() const { return places_; }

 private:
  std::vector<IgnoredPlace> places_;
};

}  // namespace parivex
