#include "core/ui_model/layout.h"

#include <gtest/gtest.h>

#include <map>

namespace parivex::layout {
namespace {

std::map<int, Rect> arrange(const Node& node, Rect area, int dpi = 96) {
  std::map<int, Rect> out;
  for (const auto& [id, r] : Arrange(node, area, dpi)) out[id] = r;
  return out;
}

TEST(Layout, ScalesUnitsToTheDpi) {
  const struct { int units, dpi, pixels; } cases[] = {
      {9, 96, 9}, {9, 144, 14} /* 13.5 rounds up */, {6, 120, 8} /* 7.5 */, {460, 144, 690},
      {320, 192, 640}, {0, 144, 0}, {-9, 144, -14}};
  for (const auto& c : cases) EXPECT_EQ(Scale(c.units, c.dpi), c.pixels) << c.units << " at " << c.dpi;
}

// The "Filtre" page: labels in the first column, sliders stretching in the second.
TEST(Layout, GridGivesSpareWidthToTheStretchingColumnAndCentresCells) {
  const Node grid = Grid(2, 0, 8,
                         {Item(1, {80, 15}), Item(2, {0, 0}, {150, 30}, true),
                          Item(3, {110, 15}), Item(4, {0, 0}, {150, 30}, true)});
  EXPECT_EQ(MinimumSize(grid, 96), (Size{9 + 110 + 8 + 150 + 9, 9 + 30 + 8 + 30 + 9}));
  auto r = arrange(grid, {0, 0, 400, 300});
  EXPECT_EQ(r[1], (Rect{9, 9 + 7, 80, 15}));           // centred in its 30-pixel row
  EXPECT_EQ(r[2], (Rect{9 + 110 + 8, 9, 400 - 9 - 110 - 8 - 9, 30}));
  EXPECT_EQ(r[3], (Rect{9, 9 + 30 + 8 + 7, 110, 15}));
  EXPECT_EQ(r[4].X, r[2].X);                           // the second column lines up
  EXPECT_EQ(r[4].Y, 9 + 30 + 8);
}

TEST(Layout, ColumnStacksAndGivesSpareHeightToStretchingChildren) {
  const Node column = Column(12, 8,
                             {Item(1, {300, 30}, {400, 0}), Item(2, {0, 0}, {320, 240}, true, true),
                              Item(3, {75, 23})});
  EXPECT_EQ(MinimumSize(column, 96), (Size{12 + 400 + 12, 12 + 30 + 8 + 240 + 8 + 23 + 12}));
  auto r = arrange(column, {10, 20, 500, 400});
  EXPECT_EQ(r[1], (Rect{22, 32, 400, 30}));                   // minimum width, at the left
  EXPECT_EQ(r[2], (Rect{22, 32 + 38, 476, 400 - 24 - 30 - 23 - 16}));
  EXPECT_EQ(r[3], (Rect{22, 20 + 400 - 12 - 23, 75, 23}));    // pushed to the bottom
}

TEST(Layout, ColumnWithoutStretchLeavesTheRoomBelow) {
  auto r = arrange(Column(0, 0, {Item(1, {50, 20}), Item(2, {60, 20})}), {0, 0, 200, 200});
  EXPECT_EQ(r[1], (Rect{9, 9, 50, 20}));
  EXPECT_EQ(r[2], (Rect{9, 35, 60, 20}));
}

// Stretching one way takes no room the other way: a wide label stays one line high, a tall
// item keeps its width.
TEST(Layout, StretchingOneWayOnly) {
  const Node column = Column(0, 0, {Item(1, {100, 20}, {}, true, false), Item(2, {50, 40}, {}, false, true),
                                    Item(3, {60, 20})});
  auto r = arrange(column, {0, 0, 300, 300});
  EXPECT_EQ(r[1], (Rect{9, 9, 282, 20}));
  EXPECT_EQ(r[2], (Rect{9, 35, 50, 300 - 18 - 20 - 20 - 12}));
  EXPECT_EQ(r[3], (Rect{9, 300 - 9 - 20, 60, 20}));

  const Node row = Row(0, 0, {Item(1, {0, 0}, {}, true, false), Item(2, {75, 23}), Item(3, {20, 10}, {}, false, true)});
  auto q = arrange(row, {0, 0, 300, 100});
  EXPECT_EQ(q[2], (Rect{300 - 9 - 20 - 6 - 75, 50 - 12, 75, 23}));  // centred across
  EXPECT_EQ(q[3], (Rect{300 - 9 - 20, 9, 20, 82}));
}

// The button row: a spacer pushes both buttons to the right edge.
TEST(Layout, RowSpacerPushesButtonsRight) {
  const Node row = Row(0, 0, {Item(-1, {}, {}, true, false), Item(1, {0, 0}, {75, 23}), Item(2, {0, 0}, {75, 23})});
  EXPECT_EQ(MinimumSize(row, 96), (Size{9 + 6 + 75 + 6 + 75 + 9, 9 + 23 + 9}));
  auto r = arrange(row, {0, 0, 460, 41});
  EXPECT_EQ(r.count(-1), 0u);
  EXPECT_EQ(r[2], (Rect{460 - 9 - 75, 9, 75, 23}));
  EXPECT_EQ(r[1], (Rect{460 - 9 - 75 - 6 - 75, 9, 75, 23}));
}

TEST(Layout, AreaSmallerThanTheMinimumKeepsTheMinimum) {
  const Node column = Column(0, 0, {Item(1, {0, 0}, {320, 240}, true, true)});
  auto r = arrange(column, {5, 5, 10, 10});
  EXPECT_EQ(r[1], (Rect{14, 14, 320, 240}));
}

TEST(Layout, SizesScaleWithTheDpi) {
  const Node column = Column(12, 8, {Item(1, {0, 0}, {320, 240}), Item(2, {100, 20})});
  EXPECT_EQ(MinimumSize(column, 144), (Size{18 + 480 + 18, 18 + 360 + 12 + 20 + 18}));
}

TEST(Layout, PictureFitsWholeAndCentred) {
  const struct { Size picture; Rect view; Rect want; } cases[] = {
      {{320, 240}, {0, 0, 320, 240}, {0, 0, 320, 240}},
      {{320, 240}, {0, 0, 640, 240}, {160, 0, 320, 240}},    // wide view: bars at the sides
      {{320, 240}, {10, 10, 320, 480}, {10, 130, 320, 240}}, // tall view: bars above and below
      {{640, 480}, {0, 0, 320, 300}, {0, 30, 320, 240}},     // shrinks
      {{0, 240}, {0, 0, 320, 240}, {}},
      {{320, 240}, {0, 0, 0, 240}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(FitCentered(c.picture, c.view), c.want);
}

}  // namespace
}  // namespace parivex::layout
