#include "core/ui_model/layout.h"

#include <algorithm>
#include <cstdint>

namespace parivex::layout {
namespace {

bool stretches(const Node& node, bool horizontal) {
  if (node.kind == Node::Kind::Item) return horizontal ? node.stretchX : node.stretchY;
  return std::any_of(node.children.begin(), node.children.end(),
                     [&](const Node& child) { return stretches(child, horizontal); });
}

int marginsOf(const Node& node, int dpi) { return Scale(node.margins == 0 ? kDefaultMargin : node.margins, dpi); }
int spacingOf(const Node& node, int dpi) { return Scale(node.spacing == 0 ? kDefaultSpacing : node.spacing, dpi); }

// Shares `spare` pixels among the slots marked in `takes`, the remainder one pixel each to the
// first ones, and adds them to `sizes`.
void share(std::vector<int>& sizes, const std::vector<bool>& takes, int spare) {
  const auto takers = static_cast<int>(std::count(takes.begin(), takes.end(), true));
  if (takers == 0 || spare <= 0) return;
  int extra = spare % takers;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (!takes[i]) continue;
    sizes[i] += spare / takers + (extra > 0 ? 1 : 0);
    if (extra > 0) --extra;
  }
}

struct GridShape {
  std::vector<int> widths;   // per column
  std::vector<int> heights;  // per row
};

GridShape gridShape(const Node& grid, int dpi) {
  const int columns = std::max(1, grid.columns);
  const int rows = (static_cast<int>(grid.children.size()) + columns - 1) / columns;
  GridShape shape{std::vector<int>(columns, 0), std::vector<int>(rows, 0)};
  for (std::size_t i = 0; i < grid.children.size(); ++i) {
    const Size min = MinimumSize(grid.children[i], dpi);
    int& w = shape.widths[i % columns];
    int& h = shape.heights[i / columns];
    w = std::max(w, min.Width);
    h = std::max(h, min.Height);
  }
  return shape;
}

int sum(const std::vector<int>& v) {
  int total = 0;
  for (int x : v) total += x;
  return total;
}

void arrangeInto(const Node& node, Rect area, int dpi, std::vector<std::pair<int, Rect>>& out);

void arrangeBox(const Node& box, Rect area, int dpi, bool vertical,
                std::vector<std::pair<int, Rect>>& out) {
  const int m = marginsOf(box, dpi);
  const int gap = spacingOf(box, dpi);
  const Rect inner{area.X + m, area.Y + m, std::max(0, area.Width - 2 * m), std::max(0, area.Height - 2 * m)};
  std::vector<int> lengths;
  std::vector<bool> takes;
  std::vector<Size> mins;
  for (const Node& child : box.children) {
    const Size min = MinimumSize(child, dpi);
    mins.push_back(min);
    lengths.push_back(vertical ? min.Height : min.Width);
    takes.push_back(stretches(child, !vertical));  // along the box: height in a column
  }
  const int used = sum(lengths) + gap * std::max(0, static_cast<int>(lengths.size()) - 1);
  share(lengths, takes, (vertical ? inner.Height : inner.Width) - used);

  int at = vertical ? inner.Y : inner.X;
  for (std::size_t i = 0; i < box.children.size(); ++i) {
    const Node& child = box.children[i];
    Rect r;
    if (vertical) {
      const bool fill = stretches(child, true);
      r = {inner.X, at, fill ? std::max(inner.Width, mins[i].Width) : mins[i].Width, lengths[i]};
    } else {
      const bool fill = stretches(child, false);
      const int h = fill ? std::max(inner.Height, mins[i].Height) : mins[i].Height;
      r = {at, inner.Y + std::max(0, (inner.Height - h) / 2), lengths[i], h};
    }
    arrangeInto(child, r, dpi, out);
    at += lengths[i] + gap;
  }
}

void arrangeGrid(const Node& grid, Rect area, int dpi, std::vector<std::pair<int, Rect>>& out) {
  const int m = marginsOf(grid, dpi);
  const int gap = spacingOf(grid, dpi);
  const int columns = std::max(1, grid.columns);
  GridShape shape = gridShape(grid, dpi);
  std::vector<bool> wideColumns(shape.widths.size(), false);
  std::vector<bool> tallRows(shape.heights.size(), false);
  for (std::size_t i = 0; i < grid.children.size(); ++i) {
    if (stretches(grid.children[i], true)) wideColumns[i % columns] = true;
    if (stretches(grid.children[i], false)) tallRows[i / columns] = true;
  }
  const int innerW = area.Width - 2 * m;
  const int innerH = area.Height - 2 * m;
  share(shape.widths, wideColumns,
        innerW - sum(shape.widths) - gap * std::max(0, static_cast<int>(shape.widths.size()) - 1));
  share(shape.heights, tallRows,
        innerH - sum(shape.heights) - gap * std::max(0, static_cast<int>(shape.heights.size()) - 1));

  std::vector<int> xs(shape.widths.size());
  for (std::size_t c = 0, x = area.X + m; c < xs.size(); x += shape.widths[c] + gap, ++c) xs[c] = static_cast<int>(x);
  std::vector<int> ys(shape.heights.size());
  for (std::size_t r = 0, y = area.Y + m; r < ys.size(); y += shape.heights[r] + gap, ++r) ys[r] = static_cast<int>(y);

  for (std::size_t i = 0; i < grid.children.size(); ++i) {
    const Node& child = grid.children[i];
    const std::size_t c = i % columns;
    const std::size_t r = i / columns;
    const Size min = MinimumSize(child, dpi);
    const int w = stretches(child, true) ? shape.widths[c] : min.Width;
    const int h = stretches(child, false) ? shape.heights[r] : min.Height;
    arrangeInto(child, {xs[c], ys[r] + std::max(0, (shape.heights[r] - h) / 2), w, h}, dpi, out);
  }
}

void arrangeInto(const Node& node, Rect area, int dpi, std::vector<std::pair<int, Rect>>& out) {
  switch (node.kind) {
    case Node::Kind::Item:
      if (node.id >= 0) out.emplace_back(node.id, area);
      return;
    case Node::Kind::Column:
      arrangeBox(node, area, dpi, true, out);
      return;
    case Node::Kind::Row:
      arrangeBox(node, area, dpi, false, out);
      return;
    case Node::Kind::Grid:
      arrangeGrid(node, area, dpi, out);
      return;
  }
}

}  // namespace

int Scale(int units, int dpi) {
  // 64-bit so that no DPI a monitor reports can overflow; rounds half away from zero.
  const std::int64_t scaled = static_cast<std::int64_t>(units) * dpi;
  return static_cast<int>(scaled >= 0 ? (scaled + 48) / 96 : (scaled - 48) / 96);
}

Node Item(int id, Size content, Size minimum, bool stretchX, bool stretchY) {
  Node n;
  n.id = id;
  n.content = content;
  n.minimum = minimum;
  n.stretchX = stretchX;
  n.stretchY = stretchY;
  return n;
}

Node Column(int margins, int spacing, std::vector<Node> children) {
  Node n;
  n.kind = Node::Kind::Column;
  n.margins = margins;
  n.spacing = spacing;
  n.children = std::move(children);
  return n;
}

Node Row(int margins, int spacing, std::vector<Node> children) {
  Node n = Column(margins, spacing, std::move(children));
  n.kind = Node::Kind::Row;
  return n;
}

Node Grid(int columns, int margins, int spacing, std::vector<Node> children) {
  Node n = Column(margins, spacing, std::move(children));
  n.kind = Node::Kind::Grid;
  n.columns = columns;
  return n;
}

Size MinimumSize(const Node& node, int dpi) {
  switch (node.kind) {
    case Node::Kind::Item:
      return {std::max(node.content.Width, Scale(node.minimum.Width, dpi)),
              std::max(node.content.Height, Scale(node.minimum.Height, dpi))};
    case Node::Kind::Column:
    case Node::Kind::Row: {
      const bool vertical = node.kind == Node::Kind::Column;
      int along = 0;
      int across = 0;
      for (const Node& child : node.children) {
        const Size s = MinimumSize(child, dpi);
        along += vertical ? s.Height : s.Width;
        across = std::max(across, vertical ? s.Width : s.Height);
      }
      along += spacingOf(node, dpi) * std::max(0, static_cast<int>(node.children.size()) - 1);
      const int m2 = 2 * marginsOf(node, dpi);
      return vertical ? Size{across + m2, along + m2} : Size{along + m2, across + m2};
    }
    case Node::Kind::Grid: {
      const GridShape shape = gridShape(node, dpi);
      const int gap = spacingOf(node, dpi);
      const int m2 = 2 * marginsOf(node, dpi);
      return {sum(shape.widths) + gap * std::max(0, static_cast<int>(shape.widths.size()) - 1) + m2,
              sum(shape.heights) + gap * std::max(0, static_cast<int>(shape.heights.size()) - 1) + m2};
    }
  }
  return {};
}

std::vector<std::pair<int, Rect>> Arrange(const Node& node, Rect area, int dpi) {
  const Size min = MinimumSize(node, dpi);
  area.Width = std::max(area.Width, min.Width);
  area.Height = std::max(area.Height, min.Height);
  std::vector<std::pair<int, Rect>> out;
  arrangeInto(node, area, dpi, out);
  return out;
}

Rect FitCentered(Size picture, Rect view) {
  if (picture.Width <= 0 || picture.Height <= 0 || view.Width <= 0 || view.Height <= 0) return {};
  // Compare view.W / pic.W with view.H / pic.H without rounding: cross-multiplied in 64 bits.
  const std::int64_t byWidth = static_cast<std::int64_t>(view.Width) * picture.Height;
  const std::int64_t byHeight = static_cast<std::int64_t>(view.Height) * picture.Width;
  int w;
  int h;
  if (byWidth <= byHeight) {
    w = view.Width;
    h = static_cast<int>(static_cast<std::int64_t>(picture.Height) * view.Width / picture.Width);
  } else {
    h = view.Height;
    w = static_cast<int>(static_cast<std::int64_t>(picture.Width) * view.Height / picture.Height);
  }
  return {view.X + (view.Width - w) / 2, view.Y + (view.Height - h) / 2, w, h};
}

}  // namespace parivex::layout
