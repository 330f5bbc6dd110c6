/*
 * Checks RenderTestPattern, which draws a 128 x 64 frame at 3 x 3 picture pixels per screen pixel,
 * 384 x 192 in all. Each cell has a 2 x 2 dot, black when set and pale green when clear, a pale
 * green right column and a white bottom pair. RandomTestFrame fills a frame from the shared rtl
 * generator, so RandSeed before it makes the frame repeatable.
 */
#include "core/screen/test_pattern.h"

#include <gtest/gtest.h>

#include "core/screen/picture_probe.h"
#include "platform/rtl/random.h"

namespace vemrak {
namespace {

constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kPaleGreen{207, 255, 207};

// Same layout as the screen frame with a stride of 128: (0, 8) is bit 0 of byte 128.
bool FrameBit(const ScreenFrame& frame, int x, int y) {
  return ((frame[static_cast<std::size_t>((y / 8) * 128 + x)] >> (y % 8)) & 1) != 0;
}

ScreenFrame SeededFrame(std::uint32_t seed) {
  rtl::RandSeed(seed);
  return RandomTestFrame();
}

class TestPatternTest : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(TestPatternTest, EveryCellShowsItsBitWithSeparatorAndWhiteBottomRow) {
  const ScreenFrame frame = SeededFrame(GetParam());
  const QImage picture = RenderTestPattern(frame);
  ASSERT_EQ(picture.size(), QSize(384, 192));
  ASSERT_EQ(picture.depth(), 24);
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 128; ++x) {
      const int left = 3 * x;
      const int top = 3 * y;
      const Rgb dot = FrameBit(frame, x, y) ? kBlack : kPaleGreen;
      for (int k = 0; k < 2; ++k) {
        for (int m = 0; m < 2; ++m)
          ASSERT_EQ(RgbAt(picture, left + m, top + k), dot) << x << "," << y;
      }
      for (int k = 0; k < 3; ++k)
        ASSERT_EQ(RgbAt(picture, left + 2, top + k), kPaleGreen);
      ASSERT_EQ(RgbAt(picture, left, top + 2), kWhite) << x << "," << y;
      ASSERT_EQ(RgbAt(picture, left + 1, top + 2), kWhite) << x << "," << y;
    }
  }
}

// Eight set dots in one column of a band would need a 0xFF byte, which the seeded random frames
// must not hold.
TEST_P(TestPatternTest, NoColumnOfABandIsAllSet) {
  const QImage picture = RenderTestPattern(SeededFrame(GetParam()));
  for (int band = 0; band < 8; ++band) {
    for (int x = 0; x < 128; ++x) {
      int set = 0;
      for (int row = 0; row < 8; ++row)
        set += RgbAt(picture, 3 * x, 3 * (8 * band + row)) == kBlack;
      EXPECT_LT(set, 8) << "band " << band << " column " << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, TestPatternTest, ::testing::Values(1U, 2U, 12345U));

TEST(RenderTestPattern, FixedPixelsForAnEmptyAndAFullFrame) {
  for (const std::uint8_t fill : {0x00, 0xFF}) {
    ScreenFrame frame;
    frame.fill(fill);
    const QImage picture = RenderTestPattern(frame);
    EXPECT_EQ(RgbAt(picture, 0, 2), kWhite);
    EXPECT_EQ(RgbAt(picture, 2, 0), kPaleGreen);
    // The bottom-right pixel is the last cell's right column, which stays pale green in the bottom
    // row too.
    EXPECT_EQ(RgbAt(picture, 383, 191), kPaleGreen);
    EXPECT_EQ(RgbAt(picture, 0, 0), fill == 0 ? kPaleGreen : kBlack);
  }
}

TEST(RenderTestPattern, SingleBitsLandOnTheirDots) {
  ScreenFrame frame{};
  frame[0] = 0x80;     // (0, 7)
  frame[128] = 0x01;   // (0, 8)
  frame[1023] = 0x80;  // (127, 63)
  const QImage picture = RenderTestPattern(frame);
  EXPECT_EQ(RgbAt(picture, 0, 0), kPaleGreen);
  // Screen pixel (0, 7) has its top at 21, so its dot fills rows 21 and 22; (127, 63) starts at
  // 381, 189.
  EXPECT_EQ(RgbAt(picture, 1, 22), kBlack);
  EXPECT_EQ(RgbAt(picture, 0, 24), kBlack);
  EXPECT_EQ(RgbAt(picture, 382, 190), kBlack);
  EXPECT_EQ(RgbAt(picture, 3, 24), kPaleGreen);
}

TEST(RandomTestFrame, DrawsFromTheSharedGeneratorInFrameOrder) {
  rtl::RandSeed(99);
  const ScreenFrame frame = RandomTestFrame();
  rtl::RandSeed(99);
  for (std::size_t i = 0; i < frame.size(); ++i) {
    // Reseeding with 99 replays the draws: byte i must equal the i-th Random(255) call.
    ASSERT_EQ(frame[i], rtl::Random(255)) << "byte " << i;
  }
}

TEST(RandomTestFrame, EachCallDrawsFreshBytes) {
  rtl::RandSeed(5);
  const ScreenFrame first = RandomTestFrame();
  // The second call continues the generator from where the first stopped, so its bytes differ.
  EXPECT_NE(RandomTestFrame(), first);
}

}  // namespace
}  // namespace vemrak
