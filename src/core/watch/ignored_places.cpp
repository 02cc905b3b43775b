#include "core/watch/ignored_places.h"

#include <algorithm>
#include <limits>

namespace parivex {
namespace {

// Frame time from `since` to `now`, saturated instead of overflowing.
std::int64_t elapsedMs(std::int64_t since, std::int64_t now) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(now, since, &out)) {
    return now > since ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  }
  return out;
}

}  // namespace

bool IgnoredPlaces::Covers(const FaceBox& place, const FaceBox& face) {
  // In 64-bit integers, so that no box from a damaged frame can overflow: centres within a
  // quarter of the size, 16 (dx² + dy²) <= size²; sizes within a fifth, 5 |ds| <= size.
  const std::int64_t dx = static_cast<std::int64_t>(face.CenterX) - place.CenterX;
  const std::int64_t dy = static_cast<std::int64_t>(face.CenterY) - place.CenterY;
  const std::int64_t ds = static_cast<std::int64_t>(face.Size) - place.Size;
  const std::int64_t size = place.Size;
  if (size <= 0) return false;
  // Each offset within a quarter of the size first, so that the squares below stay in range.
  if (4 * (dx < 0 ? -dx : dx) > size || 4 * (dy < 0 ? -dy : dy) > size) return false;
  return 16 * (dx * dx + dy * dy) <= size * size && 5 * (ds < 0 ? -ds : ds) <= size;
}

void IgnoredPlaces::ForgetUnseen(std::int64_t nowMs) {
  std::erase_if(places_, [&](const IgnoredPlace& p) { return elapsedMs(p.LastSeenMs, nowMs) >= kForgetAfterMs; });
}

void IgnoredPlaces::Match(const std::vector<FaceBox>& faces, std::vector<int>& out) const {
  out.assign(faces.size(), -1);
  for (std::size_t f = 0; f < faces.size(); ++f) {
    for (std::size_t p = 0; p < places_.size(); ++p) {
      const int place = static_cast<int>(p);
      if (!Covers(places_[p].Box, faces[f])) continue;
      if (std::find(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(f), place) !=
          out.begin() + static_cast<std::ptrdiff_t>(f)) {
        continue;  // another face of this frame stands there already
      }
      out[f] = place;
      break;
    }
  }
}

int IgnoredPlaces::Find(const FaceBox& face, PlaceOrigin origin) const {
  for (std::size_t p = 0; p < places_.size(); ++p) {
    if (places_[p].Origin == origin && Covers(places_[p].Box, face)) return static_cast<int>(p);
  }
  return -1;
}

void IgnoredPlaces::Seen(int place, std::int64_t nowMs) {
  if (place >= 0 && static_cast<std::size_t>(place) < places_.size()) places_[static_cast<std::size_t>(place)].LastSeenMs = nowMs;
}

void IgnoredPlaces::Remember(const FaceBox& box, std::int64_t nowMs, PlaceOrigin origin) {
  if (places_.size() >= kMaxPlaces) {
    places_.erase(std::min_element(places_.begin(), places_.end(), [](const IgnoredPlace& a, const IgnoredPlace& b) {
      return a.LastSeenMs < b.LastSeenMs;
    }));
  }
  places_.push_back({box, nowMs, origin});
}

void IgnoredPlaces::Forget(int place) {
  if (place >= 0 && static_cast<std::size_t>(place) < places_.size()) places_.erase(places_.begin() + place);
}

void IgnoredPlaces::ForgetAll(PlaceOrigin origin) {
  std::erase_if(places_, [&](const IgnoredPlace& p) { return p.Origin == origin; });
}

}  // namespace parivex
