// Box and grid layouts for the preferences window, as arithmetic: the Windows layer measures
// its controls, describes each page as a tree of these nodes, and moves its controls to the
// rectangles that come out. Margins, spacing and minimum sizes are in 1/96 inch and scaled to
// the window's DPI here; measured sizes are already in pixels.
//
// Rules (those of the toolkits this window imitates):
// - A column stacks its children: each takes its minimum height, the room left over is shared
//   by the children that stretch vertically (none: it stays below the last child). A child
//   that stretches horizontally takes the column's whole inner width, any other keeps its
//   minimum width at the left.
// - A row is the same across, and centres each child vertically unless it stretches.
// - A grid fills its columns row by row. A column is as wide as its widest cell and a row as
//   high as its highest; spare width goes to the columns holding a stretching cell, spare
//   height to the rows holding one. Cells are centred vertically in their row.
// - A margin or spacing given as 0 takes the default: 9 on every side, 6 between children.
// - A container stretches in a direction when one of its children does.
//
// Pure functions; any thread.
#pragma once

#include <utility>
#include <vector>

namespace parivex::layout {

inline constexpr int kDefaultMargin = 9;
inline constexpr int kDefaultSpacing = 6;

struct Size {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// A length of `units` 1/96 inch at `dpi` dots per inch, rounded to the nearest pixel.
int Scale(int units, int dpi);

struct Node {
  enum class Kind { Item, Column, Row, Grid };
  Kind kind = Kind::Item;
  int id = -1;          // an item's control; -1 for a spacer
  Size content;         // an item's measured size, pixels
  Size minimum;         // an item's minimum size, 1/96 inch
  bool stretchX = false;
  bool stretchY = false;
  int margins = 0;      // containers: 0 is the default
  int spacing = 0;      // containers: 0 is the default
  int columns = 2;      // grids
  std::vector<Node> children;
};

// A control of measured size `content`, never smaller than `minimum`.
Node Item(int id, Size content, Size minimum = {}, bool stretchX = false, bool stretchY = false);
Node Column(int margins, int spacing, std::vector<Node> children);
Node Row(int margins, int spacing, std::vector<Node> children);
Node Grid(int columns, int margins, int spacing, std::vector<Node> children);

// The smallest size the node lays out in without clipping, margins included.
Size MinimumSize(const Node& node, int dpi);

// Each item's rectangle (by id; spacers left out) when the node fills `area`. An area smaller
// than the minimum gives the minimum's rectangles from its top-left corner.
std::vector<std::pair<int, Rect>> Arrange(const Node& node, Rect area, int dpi);

// Where a picture of size `picture` is drawn in `view`: scaled by the smaller of the two
// ratios view / picture, so that it fits whole with its proportions, and centred. Empty for
// an empty picture or view.
Rect FitCentered(Size picture, Rect view);

}  // namespace parivex::layout
