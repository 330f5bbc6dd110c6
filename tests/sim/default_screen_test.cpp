/*
 * Checks how pixels are packed into frame bytes and what the default screen draws. The frame holds
 * bands of eight rows, with one byte per column in each band. A pixel's row within its band picks
 * the bit, with the lowest bit at the top. The default screen is read back through the same
 * FramePixel and must show a border, a name in doubled glyphs and a graph with axes.
 */
#include "sim/default_screen.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemrak::sim {
namespace {

struct PixelCase {
  int width;
  int x;
  int y;
  // Index of the one byte the pixel must set, and the bit it must hold.
  std::size_t byte;
  std::uint8_t mask;
};

void PrintTo(const PixelCase& c, std::ostream* os) {
  *os << "(" << c.x << ", " << c.y << ") on a width of " << c.width;
}

class FramePixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(FramePixelTest, PixelLandsInItsBandByteAndRowBit) {
  const PixelCase& c = GetParam();
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  SetFramePixel(frame, c.width, c.x, c.y);
  std::vector<std::uint8_t> expected(kFrameBytes, 0);
  expected[c.byte] = c.mask;
  EXPECT_EQ(frame, expected);
  EXPECT_TRUE(FramePixel(frame, c.width, c.x, c.y));
}

// Width 100, pixel (5, 17): band 17 / 8 = 2 starts at byte 200, column 5 gives 205, and row 17 % 8
// = 1 gives mask 0x02.
INSTANTIATE_TEST_SUITE_P(Packing, FramePixelTest,
                         ::testing::Values(PixelCase{128, 0, 0, 0, 0x01},
                                           PixelCase{128, 0, 7, 0, 0x80},
                                           PixelCase{128, 0, 8, 128, 0x01},
                                           PixelCase{128, 127, 63, 1023, 0x80},
                                           PixelCase{100, 5, 17, 205, 0x02}));

TEST(FramePixelTest, PixelsOutsideTheFrameAreIgnored) {
  std::vector<std::uint8_t> frame(kFrameBytes, 0);
  SetFramePixel(frame, 128, 0, 64);
  SetFramePixel(frame, 128, 128, 0);
  // Row 64, column 128 and column -1 each fall outside a 128-by-64 frame, so none may write a
  // byte.
  SetFramePixel(frame, 128, -1, 3);
  EXPECT_EQ(frame, std::vector<std::uint8_t>(kFrameBytes, 0));
  EXPECT_FALSE(FramePixel(frame, 128, 0, 64));
}

class DefaultScreenTest : public ::testing::Test {
 protected:
  bool Dark(int x, int y) const { return FramePixel(frame_, kScreenWidth, x, y); }
  // Counts dark pixels in the rectangle, with both corners included.
  int DarkIn(int left, int top, int right, int bottom) const {
    int count = 0;
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x)
        count += Dark(x, y) ? 1 : 0;
    }
    return count;
  }

  Frame frame_ = DefaultScreenFrame();
};

TEST_F(DefaultScreenTest, HasAClosedBorderWithAClearInside) {
  for (int x = 0; x < kScreenWidth; ++x) {
    EXPECT_TRUE(Dark(x, 0) && Dark(x, kScreenHeight - 1)) << "column " << x;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    EXPECT_TRUE(Dark(0, y) && Dark(kScreenWidth - 1, y)) << "row " << y;
  }
  // The four rows just inside the top border stay clear.
  EXPECT_EQ(DarkIn(1, 1, 126, 4), 0);
}

TEST_F(DefaultScreenTest, NameStartsWithADoubleSizeV) {
  // The name is 82 pixels wide, so it starts at column 23 and row 5.
  const char* rows[] = {"X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."};
  for (int row = 0; row < 7; ++row) {
    for (int column = 0; column < 5; ++column) {
      const bool dark = rows[row][column] == 'X';
      // Each glyph pixel covers a 2-by-2 block: d % 2 steps the column and d / 2 steps the row.
      for (int d = 0; d < 4; ++d) {
        EXPECT_EQ(Dark(23 + 2 * column + d % 2, 5 + 2 * row + d / 2), dark)
            << "glyph row " << row << ", column " << column;
      }
    }
  }
}

TEST_F(DefaultScreenTest, GraphHasAxesAndACurveInEveryColumn) {
  for (int x = 8; x <= 119; ++x)
    EXPECT_TRUE(Dark(x, 57)) << "axis column " << x;
  for (int y = 24; y <= 57; ++y)
    EXPECT_TRUE(Dark(8, y)) << "axis row " << y;
  // Each column needs only one dark pixel between the axis top and the row above the x axis.
  for (int x = 9; x <= 119; ++x)
    EXPECT_GT(DarkIn(x, 24, x, 56), 0) << "curve column " << x;
  // The strip right of the graph, inside the border, stays empty.
  EXPECT_EQ(DarkIn(121, 20, 126, 62), 0);
}

}  // namespace
}  // namespace vemrak::sim
