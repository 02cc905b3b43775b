#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <cstring>
#include <optional>
#include <string>

#include "core/text/font_file.h"
#include "core/text/sfnt.h"

namespace parivex {
namespace {

constexpr std::uint64_t kMaxFileSize = 256u << 20;  // offsets must fit stb_truetype's ints
// A composite glyph repeats its parts; nesting them multiplies the outline. Past these
// bounds a file is a trap rather than a font.
constexpr int kMaxCompositeDepth = 16;
constexpr std::uint64_t kMaxOutlinePoints = 1u << 20;
// A font whose bounding box spans more ems than FontFile::kMaxEmSpan has a units-per-em that
// does not match its outlines (a 16-unit em over 2048-unit glyphs): every glyph would be drawn
// dozens of times too large, a title thousands of pixels wide. Real fonts stay within a few ems.
constexpr int kMaxEmSpan = FontFile::kMaxEmSpan;

// The extent of a glyph's outline in font units, as stb_truetype holds it: its points and
// control points, and (0, 0), which its move and line vertices carry as control point.
struct Box {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool any = false;  // an empty glyph has no vertices for a transform to move
  void Add(double x, double y) {
    if (!any) {
      x0 = x1 = x, y0 = y1 = y, any = true;
      return;
    }
    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
  }
};

struct Table {
  std::uint32_t offset = 0, length = 0;
  bool found = false;
};

std::uint32_t tag(const char (&t)[5]) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(t[0])) << 24 |
         static_cast<unsigned char>(t[1]) << 16 | static_cast<unsigned char>(t[2]) << 8 |
         static_cast<unsigned char>(t[3]);
}

class Checker {
 public:
  explicit Checker(std::string_view bytes) : bytes_(bytes), r_(bytes, 0, bytes.size()) {}

  Result<SfntLayout> Run() {
    if (bytes_.size() > kMaxFileSize) return Error("font file too large");
    if (Error e = directory()) return e;
    if (Error e = metrics()) return e;
    if (Error e = glyphs()) return e;
    if (Error e = cmap()) return e;
    kern();
    gpos();
    return layout_;
  }

 private:
  // stb_truetype takes the first record of a tag, so the same record is checked here.
  Table find(const char (&name)[5]) const {
    for (const Table& t : tables_) {
      if (t.found && tagOf_[&t - tables_.data()] == tag(name)) return t;
    }
    return {};
  }

  Error directory() {
    std::uint32_t start = 0;
    if (r_.U32(0) == tag("ttcf")) {
      if (r_.U32(8) == 0) return Error("empty font collection");
      start = r_.U32(12);
    }
    const std::uint32_t version = r_.U32(start);
    if (!r_.ok()) return Error("not a font file (too short)");
    if (version == tag("OTTO")) return Error("CFF outlines are not supported");
    if (version != 0x00010000 && version != tag("true")) return Error("not a TrueType font");
    const std::uint16_t count = r_.U16(start + 4);
    if (!r_.Has(start + 12, 16ull * count)) return Error("truncated table directory");
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint64_t rec = start + 12 + 16ull * i;
      Table t{r_.U32(rec + 8), r_.U32(rec + 12), true};
      if (!r_.Has(t.offset, t.length)) return Error("table outside the file (truncated?)");
      tables_.push_back(t);
      tagOf_.push_back(r_.U32(rec));
    }
    layout_.fontStart = start;
    return {};
  }

  Error metrics() {
    head_ = find("head"), hhea_ = find("hhea"), hmtx_ = find("hmtx"), maxp_ = find("maxp");
    loca_ = find("loca"), glyf_ = find("glyf"), cmap_ = find("cmap");
    for (const Table* t : {&head_, &hhea_, &hmtx_, &maxp_, &loca_, &glyf_, &cmap_}) {
      if (!t->found) return Error("a required table is missing");
    }
    if (head_.length < 54 || hhea_.length < 36 || maxp_.length < 6) {
      return Error("head, hhea or maxp table too short");
    }
    layout_.unitsPerEm = r_.U16(head_.offset + 18);
    if (layout_.unitsPerEm < 16 || layout_.unitsPerEm > 16384) return Error("bad units per em");
    const int xMin = r_.S16(head_.offset + 36), yMin = r_.S16(head_.offset + 38);
    const int xMax = r_.S16(head_.offset + 40), yMax = r_.S16(head_.offset + 42);
    if (xMax - xMin > kMaxEmSpan * layout_.unitsPerEm || yMax - yMin > kMaxEmSpan * layout_.unitsPerEm) {
      return Error("glyphs far larger than their em (units per em too small)");
    }
    locaFormat_ = r_.S16(head_.offset + 50);
    if (locaFormat_ != 0 && locaFormat_ != 1) return Error("bad glyph location format");
    layout_.numGlyphs = r_.U16(maxp_.offset + 4);
    if (layout_.numGlyphs < 1) return Error("no glyphs");
    const std::uint32_t longMetrics = r_.U16(hhea_.offset + 34);
    if (longMetrics < 1 || longMetrics > static_cast<std::uint32_t>(layout_.numGlyphs) ||
        hmtx_.length < 4ull * longMetrics + 2ull * (layout_.numGlyphs - longMetrics)) {
      return Error("bad horizontal metrics");
    }
    if (loca_.length < (layout_.numGlyphs + 1ull) * (locaFormat_ == 0 ? 2 : 4)) {
      return Error("glyph location table too short");
    }
    return {};
  }

  // The glyph's bytes within glyf, as stb_truetype will compute them.
  std::pair<std::uint64_t, std::uint64_t> glyphRange(int glyph) {
    if (locaFormat_ == 0) {
      return {2ull * r_.U16(loca_.offset + 2ull * glyph),
              2ull * r_.U16(loca_.offset + 2ull * glyph + 2)};
    }
    return {r_.U32(loca_.offset + 4ull * glyph), r_.U32(loca_.offset + 4ull * glyph + 4)};
  }

  Error glyphs() {
    state_.assign(layout_.numGlyphs, kUnvisited);
    points_.assign(layout_.numGlyphs, 0);
    boxes_.assign(layout_.numGlyphs, Box{});
    nesting_.assign(layout_.numGlyphs, 0);
    for (int g = 0; g < layout_.numGlyphs; ++g) {
      if (Error e = glyph(g, 0)) return e;
    }
    return {};
  }

  enum : std::uint8_t { kUnvisited, kVisiting, kDone };

  Error glyph(int g, int depth) {
    if (state_[g] == kVisiting) return Error("composite glyph refers to itself");
    // A glyph checked before still counts with the composites nested inside it: drawing
    // recurses once per level, whichever order the glyphs were checked in.
    const int levels = state_[g] == kDone ? nesting_[g] : 0;
    if (depth + levels > kMaxCompositeDepth) return Error("composite glyphs nested too deeply");
    if (state_[g] == kDone) return {};
    state_[g] = kVisiting;
    auto [begin, end] = glyphRange(g);
    if (begin > end || end > glyf_.length) return Error("glyph outside the glyph table");
    std::uint64_t points = 0;
    Box box;
    if (begin != end) {
      SfntReader r(bytes_, glyf_.offset + begin, glyf_.offset + end);
      const std::uint64_t at = glyf_.offset + begin;
      if (!r.Has(at, 10)) return Error("glyph header truncated");
      const int contours = r.S16(at);
      if (contours > 0) {
        Error e = simpleGlyph(r, at, contours, points, box);
        if (e) return e;
      } else if (contours < 0) {
        Error e = compositeGlyph(r, at, depth, points, box, nesting_[g]);
        if (e) return e;
      }
    }
    points_[g] = points;
    boxes_[g] = box;
    state_[g] = kDone;
    return {};
  }

  static Error simpleGlyph(SfntReader& r, std::uint64_t at, int contours, std::uint64_t& points,
                           Box& box) {
    const std::uint64_t endPts = at + 10;
    const std::uint64_t n = 1ull + r.U16(endPts + 2ull * (contours - 1));
    const std::uint64_t instructions = r.U16(endPts + 2ull * contours);
    std::uint64_t p = endPts + 2ull * contours + 2 + instructions;
    // Flags with their repeat counts, then the x and y coordinates they announce.
    std::vector<std::uint8_t> flags;
    flags.reserve(n);
    while (flags.size() < n && r.ok()) {
      const std::uint8_t f = r.U8(p++);
      std::uint64_t repeat = 1;
      if (f & 8) repeat += r.U8(p++);
      for (; repeat > 0 && flags.size() < n; --repeat) flags.push_back(f);
    }
    std::uint64_t coordinates = 0;
    for (std::uint8_t f : flags) {
      coordinates += (f & 2) ? 1 : (f & 16) ? 0 : 2;
      coordinates += (f & 4) ? 1 : (f & 32) ? 0 : 2;
    }
    if (!r.ok() || !r.Has(p, coordinates)) return Error("glyph outline truncated");
    if (Error e = contourStarts(r, endPts, flags)) return e;
    outlineBox(r, p, flags, box);
    points = n + 2ull * contours;
    return {};
  }

  // stb_truetype starts a contour at an off-curve point by reading the point after it, which
  // past the glyph's last point is outside its buffer. Its walk over the contours is followed
  // here as it is written (it trusts the contour ends to rise), and a contour of one off-curve
  // point is refused wherever it lies: it has no outline to draw.
  static Error contourStarts(SfntReader& r, std::uint64_t endPts, const std::vector<std::uint8_t>& flags) {
    const std::uint64_t n = flags.size();
    std::uint64_t nextMove = 0, contour = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
      if (i != nextMove) continue;
      const std::uint64_t end = r.U16(endPts + 2 * contour++);
      if (!(flags[i] & 1)) {
        if (i + 1 >= n || end == i) return Error("glyph contour of one off-curve point");
        if (flags[i + 1] & 1) ++i;  // the next point becomes the start
      }
      nextMove = end + 1;
    }
    return {};
  }

  // The points' coordinates, accumulated as stb_truetype does: deltas added up and kept in
  // 16 bits.
  static void outlineBox(SfntReader& r, std::uint64_t p, const std::vector<std::uint8_t>& flags, Box& box) {
    std::vector<std::int16_t> xs(flags.size());
    box.Add(0, 0);
    std::int32_t v = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      v = axisStep(r, p, flags[i], 2, 16, v);
      xs[i] = static_cast<std::int16_t>(v);
    }
    v = 0;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      v = axisStep(r, p, flags[i], 4, 32, v);
      box.Add(xs[i], static_cast<std::int16_t>(v));
    }
  }

  static std::int32_t axisStep(SfntReader& r, std::uint64_t& p, std::uint8_t flags, std::uint8_t shortBit,
                               std::uint8_t sameBit, std::int32_t v) {
    if (flags & shortBit) {
      const std::int32_t d = r.U8(p++);
      return static_cast<std::int16_t>(v + ((flags & sameBit) ? d : -d));
    }
    if (flags & sameBit) return v;
    const std::int16_t d = r.S16(p);
    p += 2;
    return static_cast<std::int16_t>(v + d);
  }

  // `levels`: how many composites deep the glyph's parts go, itself included.
  Error compositeGlyph(SfntReader& r, std::uint64_t at, int depth, std::uint64_t& points, Box& box,
                       std::uint8_t& levels) {
    std::uint64_t p = at + 10;
    bool more = true;
    while (more) {
      const std::uint16_t flags = r.U16(p);
      const std::uint16_t part = r.U16(p + 2);
      p += 4;
      // Read where and as stb_truetype reads them: the offsets only when they are x/y values
      // (else it skips nothing), then at most one kind of scale.
      double mtx[6] = {1, 0, 0, 1, 0, 0};
      if (flags & 2) {
        if (flags & 1) {
          mtx[4] = r.S16(p), mtx[5] = r.S16(p + 2);
          p += 4;
        } else {
          mtx[4] = static_cast<std::int8_t>(r.U8(p)), mtx[5] = static_cast<std::int8_t>(r.U8(p + 1));
          p += 2;
        }
      }
      const auto f2dot14 = [&](std::uint64_t q) { return r.S16(q) / 16384.0; };
      if (flags & 8) {
        mtx[0] = mtx[3] = f2dot14(p);
        p += 2;
      } else if (flags & 0x40) {
        mtx[0] = f2dot14(p), mtx[3] = f2dot14(p + 2);
        p += 4;
      } else if (flags & 0x80) {
        mtx[0] = f2dot14(p), mtx[1] = f2dot14(p + 2), mtx[2] = f2dot14(p + 4), mtx[3] = f2dot14(p + 6);
        p += 8;
      }
      if (!r.ok() || !r.Has(p, 0)) return Error("composite glyph truncated");
      more = (flags & 0x20) != 0;
      if (part < layout_.numGlyphs) {  // others are skipped by stb_truetype as empty
        if (Error e = glyph(part, depth + 1)) return e;
        points += points_[part];
        if (points > kMaxOutlinePoints) return Error("composite glyph too large");
        levels = std::max(levels, static_cast<std::uint8_t>(nesting_[part] + 1));
        if (Error e = placePart(boxes_[part], mtx, box)) return e;
      }
    }
    return {};
  }

  // stb_truetype moves a part's points with the transform and stores them back in 16 bits; a
  // point pushed past that range would be a float-to-integer overflow (undefined behaviour).
  // The transform is affine, so the extremes lie on the corners of the part's box.
  static Error placePart(const Box& part, const double (&mtx)[6], Box& box) {
    if (!part.any) return {};
    const double m = std::sqrt(mtx[0] * mtx[0] + mtx[1] * mtx[1]);
    const double n = std::sqrt(mtx[2] * mtx[2] + mtx[3] * mtx[3]);
    for (const double x : {part.x0, part.x1}) {
      for (const double y : {part.y0, part.y1}) {
        const double tx = m * (mtx[0] * x + mtx[2] * y + mtx[4]);
        const double ty = n * (mtx[1] * x + mtx[3] * y + mtx[5]);
        // One unit of margin: stb_truetype computes in 32-bit floats.
        if (!(tx > -32767 && tx < 32766 && ty > -32767 && ty < 32766)) {
          return Error("composite glyph moves a part outside the 16-bit coordinate range");
        }
        box.Add(std::trunc(tx), std::trunc(ty));
      }
    }
    return {};
  }

  Error cmap() {
    SfntReader r(bytes_, cmap_.offset, static_cast<std::uint64_t>(cmap_.offset) + cmap_.length);
    const std::uint16_t count = r.U16(cmap_.offset + 2);
    if (!r.ok() || !r.Has(cmap_.offset + 4, 8ull * count)) return Error("cmap table truncated");
    // A Unicode subtable in a format LookupGlyph reads, the full-range formats before the
    // 16-bit ones. (Platform 0 encoding 5 holds variation sequences, not a character map.)
    std::optional<std::uint32_t> chosen;
    int chosenRank = 0;
    for (std::uint16_t i = 0; i < count; ++i) {
      const std::uint64_t rec = cmap_.offset + 4 + 8ull * i;
      const std::uint16_t platform = r.U16(rec), encoding = r.U16(rec + 2);
      const bool unicode = (platform == 0 && encoding != 5) ||
                           (platform == 3 && (encoding == 1 || encoding == 10));
      if (!unicode) continue;
      const std::uint32_t offset = r.U32(rec + 4);
      const std::uint64_t at = cmap_.offset + static_cast<std::uint64_t>(offset);
      if (!r.Has(at, 2)) continue;
      const std::uint16_t format = r.U16(at);
      const int rank = (format == 12 || format == 13)                ? 2
                       : (format == 0 || format == 4 || format == 6) ? 1
                                                                      : 0;
      if (rank > 0 && rank >= chosenRank) chosen = offset, chosenRank = rank;
    }
    if (!chosen || *chosen >= cmap_.length) return Error("no Unicode character map");
    layout_.cmapStart = cmap_.offset + *chosen;
    layout_.cmapEnd = cmap_.offset + cmap_.length;
    return {};
  }

  // Only a first subtable that is horizontal, format 0 and plain is used, as in most readers.
  void kern() {
    const Table t = find("kern");
    if (!t.found) return;
    SfntReader r(bytes_, t.offset, static_cast<std::uint64_t>(t.offset) + t.length);
    if (r.U16(t.offset) != 0 || r.U16(t.offset + 2) < 1 || r.U16(t.offset + 8) != 1) return;
    const std::uint64_t pairs = r.U16(t.offset + 10);
    const std::uint64_t room = t.length >= 18 ? (t.length - 18) / 6 : 0;
    if (!r.ok()) return;
    layout_.kernPairs = t.offset + 18;
    layout_.kernPairCount = static_cast<std::uint32_t>(std::min(pairs, room));
  }

  void gpos() {
    const Table t = find("GPOS");
    if (!t.found) return;
    const std::uint64_t base = t.offset;
    SfntReader r(bytes_, base, base + t.length);
    if (r.U16(base) != 1) return;
    const std::uint64_t features = base + r.U16(base + 6);
    const std::uint64_t lookups = base + r.U16(base + 8);
    const std::uint16_t lookupCount = r.U16(lookups);
    std::vector<bool> used(lookupCount, false);
    const std::uint16_t featureCount = r.U16(features);
    for (std::uint32_t i = 0; i < featureCount && r.ok(); ++i) {
      const std::uint64_t rec = features + 2 + 6ull * i;
      if (r.U32(rec) != tag("kern")) continue;
      const std::uint64_t feature = features + r.U16(rec + 4);
      const std::uint16_t n = r.U16(feature + 2);
      for (std::uint32_t k = 0; k < n && r.ok(); ++k) {
        const std::uint16_t index = r.U16(feature + 4 + 2ull * k);
        if (index < lookupCount) used[index] = true;
      }
    }
    for (std::uint32_t i = 0; i < lookupCount && r.ok(); ++i) {
      if (!used[i]) continue;
      const std::uint64_t lookup = lookups + r.U16(lookups + 2 + 2ull * i);
      const std::uint16_t type = r.U16(lookup);
      const std::uint16_t subtables = r.U16(lookup + 4);
      std::vector<std::uint32_t> pairs;
      for (std::uint32_t s = 0; s < subtables && r.ok(); ++s) {
        std::uint64_t sub = lookup + r.U16(lookup + 6 + 2ull * s);
        if (type == 9) {  // extension: the real subtable lies further away
          if (r.U16(sub) != 1 || r.U16(sub + 2) != 2) continue;
          sub += r.U32(sub + 4);
        } else if (type != 2) {
          continue;
        }
        if (r.Has(sub, 10) && sub <= 0xFFFFFFFFull) {
          pairs.push_back(static_cast<std::uint32_t>(sub));
        }
      }
      if (!pairs.empty()) layout_.gposLookups.push_back(std::move(pairs));
    }
    layout_.gposStart = t.offset;
    layout_.gposEnd = t.offset + t.length;
  }

  std::string_view bytes_;
  SfntReader r_;
  std::vector<Table> tables_;
  std::vector<std::uint32_t> tagOf_;
  Table head_, hhea_, hmtx_, maxp_, loca_, glyf_, cmap_;
  int locaFormat_ = 0;
  std::vector<std::uint8_t> state_;
  std::vector<std::uint64_t> points_;
  std::vector<Box> boxes_;
  std::vector<std::uint8_t> nesting_;  // composite levels inside each checked glyph
  SfntLayout layout_;
};

}  // namespace

Result<SfntLayout> CheckSfnt(std::string_view bytes) { return Checker(bytes).Run(); }

}  // namespace parivex
