#include "core/render/text_fit.h"

#include <algorithm>
#include <cmath>

namespace parivex {
namespace {

// Enough steps to go from any formula size to the smallest one; each step shrinks by 1 % at
// least, so the loops always end.
constexpr int kMaxSteps = 64;
// Below one pixel a font draws nothing at all.
constexpr double kSmallestPx = 1.0;

bool isLoneDash(std::string_view word) { return word == "—" || word == "–" || word == "-"; }

// The words between separators; a dash standing alone stays with the word before it, so that
// no line starts with one.
std::vector<std::string> splitWords(std::string_view text, std::string_view separator) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = separator.empty() ? std::string_view::npos : text.find(separator, start);
    const std::string_view word = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!word.empty()) {
      if (isLoneDash(word) && !words.empty()) {
        words.back().append(separator).append(word);
      } else {
        words.emplace_back(word);
      }
    }
    if (end == std::string_view::npos) break;
    start = end + separator.size();
  }
  return words;
}

int widest(const Face& face, const std::vector<std::string>& lines) {
  int w = 0;
  for (const std::string& line : lines) w = std::max(w, face.Advance(line));
  return w;
}

}  // namespace

std::vector<std::string> BalancedLines(std::string_view text, const Face& face, double room,
                                       std::string_view separator) {
  std::vector<std::string> lines = BreakLines(text, face, room, separator);
  if (lines.size() < 2) return lines;
  // A sentence in two parts reads best broken after its dash, when that takes no more lines.
  const std::string dash = std::string(separator) + "—" + std::string(separator);
  if (const std::size_t at = separator.empty() ? std::string_view::npos : text.find(dash);
      at != std::string_view::npos) {
    std::vector<std::string> parts = BalancedLines(text.substr(0, at + dash.size() - separator.size()), face, room, separator);
    const std::vector<std::string> rest = BalancedLines(text.substr(at + dash.size()), face, room, separator);
    parts.insert(parts.end(), rest.begin(), rest.end());
    if (parts.size() <= lines.size() && widest(face, parts) <= room) return parts;
  }
  // The narrowest width that still takes no more lines: greedy breaking at the full width
  // leaves a last line of one word under a full one.
  int lo = 0;
  for (const std::string& word : splitWords(text, separator)) lo = std::max(lo, face.Advance(word));
  int hi = static_cast<int>(std::min(room, 1e9));
  if (lo >= hi) return lines;
  while (lo < hi) {
    const int mid = lo + (hi - lo) / 2;
    if (BreakLines(text, face, mid, separator).size() <= lines.size()) {
      hi = mid;
    } else {
      lo = mid + 1;
    }
  }
  return BreakLines(text, face, hi, separator);
}

std::vector<std::string> BreakLines(std::string_view text, const Face& face, double room,
                                    std::string_view separator) {
  std::vector<std::string> lines;
  for (std::string& word : splitWords(text, separator)) {
    if (!lines.empty()) {
      std::string longer = lines.back();
      longer.append(separator).append(word);
      if (face.Advance(longer) <= room) {
        lines.back() = std::move(longer);
        continue;
      }
    }
    lines.push_back(std::move(word));
  }
  if (lines.empty()) lines.emplace_back(text);
  return lines;
}

FittedText FitText(std::string_view text, const Face& face, double room, std::string_view separator,
                   double floorPx) {
  if (!(room > 0)) room = 0;
  const int advance = face.Advance(text);
  if (advance <= room) return {face, {std::string(text)}};
  if (face.IsBuiltIn()) return {face, BalancedLines(text, face, room, separator)};

  // Smaller on one line: in proportion first; kerning and whole-pixel advances can leave it a
  // pixel too wide, so it steps on down from there.
  const double floor = std::max(kSmallestPx, std::min(floorPx, face.Size()));
  double size = face.Size() * room / advance;
  for (int i = 0; i < kMaxSteps && size >= floor; ++i) {
    Face smaller = face.Resized(size);
    const int a = smaller.Advance(text);
    if (a <= room) return {std::move(smaller), {std::string(text)}};
    size = std::min(0.99 * size, size * room / a);
  }

  // Too wide even at the floor: more lines at the floor.
  Face f = face.Resized(floor);
  std::vector<std::string> lines = BalancedLines(text, f, room, separator);
  // A word wider than the room on its own (a screen a few hundred pixels wide): smaller still,
  // rather than crossing the room's edge.
  for (int i = 0; i < kMaxSteps; ++i) {
    const int w = widest(f, lines);
    if (w <= room || f.Size() <= kSmallestPx) break;
    f = face.Resized(std::max(kSmallestPx, std::min(0.99 * f.Size(), f.Size() * room / std::max(w, 1))));
    lines = BalancedLines(text, f, room, separator);
  }
  return {std::move(f), std::move(lines)};
}

}  // namespace parivex
