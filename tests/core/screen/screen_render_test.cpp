/*
 * Checks RenderScreen, which turns a ScreenReply of width, height and frame bytes into a 24-bit
 * picture. The picture has a 70-pixel ground margin on every side and a 10 x 10 cell per screen
 * pixel, whose 9 x 9 dot is black when set and light green when clear. Frame byte (y / 8) * width
 * + x holds column x of band y / 8, with bit y % 8 as row y. Size, palette and dot placement are
 * checked apart, and geometry the frame cannot hold must raise ScreenGeometryError.
 */
#include "core/screen/screen_render.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "core/screen/picture_probe.h"
#include "core/screen/screen_frame.h"

namespace vemrak {
namespace {

using ScreenPoint = std::pair<int, int>;  // (x, y)

// Only width and height are set; the draw cases expect no dot besides the one they set, so they
// take a default reply's frame to be all clear.
ScreenReply Reply(std::uint16_t width, std::uint16_t height) {
  ScreenReply reply;
  reply.width = width;
  reply.height = height;
  return reply;
}

// The colour of picture pixel (px, py) read straight from the drawing rule: a 70-pixel margin,
// 10 x 10 cells whose last column and row are ground, and a 9 x 9 dot in the rest.
Rgb ExpectedColour(int px, int py, int width, int height, const std::set<ScreenPoint>& set) {
  // Example: px = 85 gives cx = 15, cell 1 at offset 5, inside a dot; px = 79 gives offset 9, a
  // separator.
  const int cx = px - 70;
  const int cy = py - 70;
  if (cx < 0 || cy < 0 || cx >= 10 * width || cy >= 10 * height) return kGroundColour;
  if (cx % 10 == 9 || cy % 10 == 9) return kGroundColour;
  return set.contains({cx / 10, cy / 10}) ? kSetDotColour : kClearDotColour;
}

void ExpectPicture(const QImage& picture, int width, int height, const std::set<ScreenPoint>& set) {
  ASSERT_EQ(picture.width(), 10 * width + 140);
  ASSERT_EQ(picture.height(), 10 * height + 140);
  // Stops after five mismatches, so a wholly wrong picture reports a few pixels rather than one
  // failure per pixel.
  int mismatches = 0;
  for (int py = 0; py < picture.height() && mismatches < 5; ++py) {
    for (int px = 0; px < picture.width() && mismatches < 5; ++px) {
      const Rgb expected = ExpectedColour(px, py, width, height, set);
      if (RgbAt(picture, px, py) == expected) continue;
      ++mismatches;
      ADD_FAILURE() << "picture pixel (" << px << ", " << py << ") is "
                    << ::testing::PrintToString(RgbAt(picture, px, py)) << ", expected "
                    << ::testing::PrintToString(expected);
    }
  }
}

struct SizeCase {
  std::uint16_t width;
  std::uint16_t height;
  int pictureWidth;
  int pictureHeight;
};

class RenderSizeTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(RenderSizeTest, PictureIsTenTimesTheScreenPlusMargins) {
  const SizeCase& c = GetParam();
  const QImage picture = RenderScreen(Reply(c.width, c.height));
  EXPECT_EQ(picture.width(), c.pictureWidth);
  EXPECT_EQ(picture.height(), c.pictureHeight);
  EXPECT_EQ(picture.depth(), 24);
}

// 128 x 64 gives 10 * 128 + 140 = 1420 by 10 * 64 + 140 = 780; a zero side still keeps its two
// 70-pixel margins, 140 pixels.
INSTANTIATE_TEST_SUITE_P(Sizes, RenderSizeTest,
                         ::testing::Values(SizeCase{128, 64, 1420, 780}, SizeCase{0, 64, 140, 780},
                                           SizeCase{128, 0, 1420, 140}, SizeCase{0, 0, 140, 140},
                                           SizeCase{128, 60, 1420, 740}));

TEST(RenderScreen, ZeroSidedScreenIsAllGround) {
  // With a zero side no cell exists, so every pixel lies outside the grid and is ground.
  for (const auto& [width, height] : {std::pair{0, 64}, std::pair{128, 0}}) {
    const QImage picture = RenderScreen(Reply(width, height));
    ExpectPicture(picture, width, height, {});
  }
}

TEST(RenderScreen, TopLeftPixelCoversPictureRowsAndColumns70To78) {
  ScreenReply reply = Reply(128, 64);
  reply.frame[0] = 0x01;
  const QImage picture = RenderScreen(reply);
  for (int i = 70; i <= 78; ++i) {
    for (int j = 70; j <= 78; ++j)
      EXPECT_EQ(RgbAt(picture, i, j), kSetDotColour) << i << "," << j;
    EXPECT_EQ(RgbAt(picture, 69, i), kGroundColour) << i;
    EXPECT_EQ(RgbAt(picture, i, 69), kGroundColour) << i;
    EXPECT_EQ(RgbAt(picture, 79, i), kGroundColour) << i;
    EXPECT_EQ(RgbAt(picture, i, 79), kGroundColour) << i;
    // Columns 80 to 88 of row 70 are the dot of screen pixel (1, 0), bit 0 of frame byte 1, which
    // stays clear.
    EXPECT_EQ(RgbAt(picture, i + 10, 70), kClearDotColour) << i;
  }
}

TEST(RenderScreen, PaletteIsGroundD8FFD8BlackAndLightGreen) {
  ScreenReply reply = Reply(128, 64);
  reply.frame[0] = 0x01;
  const QImage picture = RenderScreen(reply);
  EXPECT_EQ(RgbAt(picture, 0, 0), (Rgb{0xD8, 0xFF, 0xD8}));
  EXPECT_EQ(RgbAt(picture, 70, 70), (Rgb{0, 0, 0}));
  EXPECT_EQ(RgbAt(picture, 80, 70), (Rgb{200, 255, 200}));
}

struct DrawCase {
  const char* name;
  std::uint16_t width;
  std::uint16_t height;
  std::size_t frameIndex;
  std::uint8_t value;
  std::set<ScreenPoint> set;
};

class RenderDrawTest : public ::testing::TestWithParam<DrawCase> {};

TEST_P(RenderDrawTest, DrawsExactlyTheSetDots) {
  const DrawCase& c = GetParam();
  ScreenReply reply = Reply(c.width, c.height);
  reply.frame[c.frameIndex] = c.value;
  ExpectPicture(RenderScreen(reply), c.width, c.height, c.set);
}

// ByteWBit0 shows the band stride is the width: byte 128 starts band 1, so its bit 0 is (0, 8); in
// OddGeometry, width 3, byte 4 is column 1 of band 1, row 8.
INSTANTIATE_TEST_SUITE_P(Frames, RenderDrawTest,
                         ::testing::Values(DrawCase{"AllZeroAllClear", 128, 64, 0, 0x00, {}},
                                           DrawCase{"Byte0Bit0", 128, 64, 0, 0x01, {{0, 0}}},
                                           DrawCase{"Byte0Bit7", 128, 64, 0, 0x80, {{0, 7}}},
                                           DrawCase{"ByteWBit0", 128, 64, 128, 0x01, {{0, 8}}},
                                           DrawCase{
                                               "LastByteBit7", 128, 64, 1023, 0x80, {{127, 63}}},
                                           DrawCase{"OddGeometry", 3, 17, 4, 0x01, {{1, 8}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Height 60 holds 7 whole bands, rows 0 to 55; rows 56 to 59 stay clear even with every frame bit
// set.
TEST(RenderScreen, RowsBelowTheLastWholeBandAreClear) {
  ScreenReply reply = Reply(128, 60);
  reply.frame.fill(0xFF);
  std::set<ScreenPoint> set;
  for (int y = 0; y < 56; ++y) {
    for (int x = 0; x < 128; ++x)
      set.insert({x, y});
  }
  ExpectPicture(RenderScreen(reply), 128, 60, set);
}

class RenderRefusalTest : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(RenderRefusalTest, RefusesGeometryTheFrameCannotHold) {
  const auto [width, height] = GetParam();
  ScreenReply reply = Reply(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
  reply.frame.fill(0xFF);
  EXPECT_THROW(RenderScreen(reply), ScreenGeometryError);
}

// The first four each ask for more than the 128 x 64 = 8192 pixels that bytes 0 to 1023 cover, 129
// x 64 being one column past; a zero side paired with 65535 is refused too, though 0 x 64 and 128
// x 0 render as all ground.
INSTANTIATE_TEST_SUITE_P(BeyondLimits, RenderRefusalTest,
                         ::testing::Values(std::pair{8193, 1}, std::pair{4097, 2},
                                           std::pair{129, 64}, std::pair{1025, 8},
                                           std::pair{65535, 65535}, std::pair{0, 65535},
                                           std::pair{65535, 0}));

}  // namespace
}  // namespace vemrak
