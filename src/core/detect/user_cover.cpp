#include "core/detect/user_cover.h"

#include <algorithm>
#include <limits>

namespace parivex {

std::array<KeptArea, 2> UserCover(const FaceBox& face, int width, int height) {
  if (face.Size <= 0 || width <= 0 || height <= 0) return {};
  // In 64 bits: a face's numbers come from the scan of a picture, but nothing here may wrap.
  const long long side = face.Size;
  const long long reach = (5 * side + 4) / 8;  // half the head's width: half the box and an eighth
  const long long above = (3 * side + 2) / 4;  // half the box and a quarter of hair
  const long long below = (side + 1) / 2;      // half the box: the chin
  auto clamp = [](long long v, int limit) { return static_cast<int>(std::clamp<long long>(v, 0, limit)); };
  const int left = clamp(face.CenterX - reach, width);
  const int right = clamp(face.CenterX + reach + 1, width);
  const int chin = clamp(face.CenterY + below + 1, height);
  std::array<KeptArea, 2> cover;
  cover[0] = {{clamp(face.CenterY - above, height), left, chin, right}, std::numeric_limits<int>::max()};
  cover[1] = {{chin, left, height, right}, face.Size};
  for (KeptArea& area : cover) {
    if (area.Centres.Empty()) area = {};
  }
  return cover;
}

}  // namespace parivex
