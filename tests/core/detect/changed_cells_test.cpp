// Which changed cells a rectangle of pixels reaches: the rescan keeps a window's old candidates
// exactly when its pixels reach none, so a cell missed here is a face missed there. The cases:
// a frame whose size is not a multiple of the grid (its leftover pixels belong to the last
// cells), rectangles partly or wholly outside the image, the box of the changed cells, and the
// cells of several frames added up (what a scan owes the windows it left out).
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/detect/changed_cells.h"

namespace parivex {
namespace {

// A 40 x 30 grid over 324 x 243 pixels: cells of 8 x 8, the last column 12 wide and the last
// row 11 high. Changed: cell (row 0, column 0), cell (row 5, column 10) and the corner cell
// (row 29, column 39).
ChangedCells grid() {
  std::vector<std::uint8_t> changed(40 * 30, 0);
  changed[0] = 1;
  changed[5 * 40 + 10] = 1;
  changed[29 * 40 + 39] = 1;
  ChangedCells cells;
  cells.Set(324, 243, 40, 30, changed);
  return cells;
}

TEST(ChangedCells, ARectangleReachesTheChangedCellsItsPixelsLieIn) {
  const ChangedCells cells = grid();
  EXPECT_EQ(cells.Count(), 3);
  EXPECT_EQ(cells.Box(), (ImageRect{0, 0, 243, 324}));
  struct Case {
    const char* name;
    ImageRect pixels;
    bool reaches;
  };
  const Case cases[] = {
      {"the first pixel", {0, 0, 1, 1}, true},
      {"the pixel after the first cell", {0, 8, 1, 9}, false},
      {"ends just before cell (5, 10)", {30, 60, 40, 80}, false},
      {"takes the first pixel of cell (5, 10)", {30, 60, 41, 81}, true},
      {"starts at the last pixel of cell (5, 10)", {47, 87, 60, 100}, true},
      {"starts just past cell (5, 10)", {48, 88, 60, 100}, false},
      {"a leftover column of the last cell", {235, 323, 236, 324}, true},
      {"a leftover row of the last cell", {242, 315, 243, 316}, true},
      {"the leftover pixels of an unchanged cell", {242, 0, 243, 8}, false},
      {"past the image's right and bottom edges", {243, 324, 300, 400}, false},
      {"before its top and left edges", {-20, -20, 0, 0}, false},
      {"over an edge: only its pixels inside count", {-20, -20, 1, 1}, true},
      {"empty", {40, 80, 40, 90}, false},
      {"the whole image", {0, 0, 243, 324}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(cells.Reaches(c.pixels), c.reaches) << c.name;
  EXPECT_EQ(cells.ColumnsReached(40, 48), std::uint64_t{1} << 10);
  EXPECT_EQ(cells.ColumnsReached(0, 243), (std::uint64_t{1} << 39) | (std::uint64_t{1} << 10) | 1);
}

TEST(ChangedCells, TheBoxIsTheChangedCellsOwnAndNothingIsEmpty) {
  std::vector<std::uint8_t> changed(40 * 30, 0);
  changed[5 * 40 + 10] = 1;
  changed[7 * 40 + 12] = 1;
  ChangedCells cells;
  cells.Set(320, 240, 40, 30, changed);
  EXPECT_EQ(cells.Box(), (ImageRect{40, 80, 64, 104}));
  // No bytes at all: nothing changed, nothing is reached.
  cells.Set(320, 240, 40, 30, {});
  EXPECT_EQ(cells.Count(), 0);
  EXPECT_TRUE(cells.Box().Empty());
  EXPECT_FALSE(cells.Reaches({0, 0, 240, 320}));
}

// Cells added from another grid over the same image: what either changed, with the box of both;
// added to a grid with none changed, or over another image, the other grid is taken whole.
TEST(ChangedCells, AddedCellsAreTheUnionAndClearedOnesNone) {
  auto over = [](int width, int height, std::vector<int> cells) {
    std::vector<std::uint8_t> changed(40 * 30, 0);
    for (int i : cells) changed[static_cast<std::size_t>(i)] = 1;
    ChangedCells grid;
    grid.Set(width, height, 40, 30, changed);
    return grid;
  };
  ChangedCells owed = over(320, 240, {5 * 40 + 10});
  owed.Add(over(320, 240, {5 * 40 + 10, 20 * 40 + 30}));
  EXPECT_EQ(owed.Count(), 2);
  EXPECT_EQ(owed.Box(), (ImageRect{40, 80, 168, 248}));
  EXPECT_TRUE(owed.Reaches({160, 240, 161, 241}));
  EXPECT_FALSE(owed.Reaches({100, 100, 101, 101}));  // inside the box, in no changed cell

  owed.Add(over(320, 240, {}));
  EXPECT_EQ(owed.Count(), 2);

  owed.Clear();
  EXPECT_EQ(owed.Count(), 0);
  EXPECT_TRUE(owed.Box().Empty());
  EXPECT_FALSE(owed.Reaches({0, 0, 240, 320}));
  owed.Add(over(320, 240, {0}));
  EXPECT_EQ(owed.Box(), (ImageRect{0, 0, 8, 8}));

  owed.Add(over(640, 480, {1}));  // another image: its cells alone
  EXPECT_EQ(owed.Width(), 640);
  EXPECT_EQ(owed.Count(), 1);
  EXPECT_EQ(owed.Box(), (ImageRect{0, 16, 16, 32}));
}

}  // namespace
}  // namespace parivex
