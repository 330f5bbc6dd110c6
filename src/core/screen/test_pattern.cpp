/*
 * Fills a frame with random bytes and draws it as the small offline pattern. It reuses the
 * capture's unpacking and block painting, at a fixed 128 x 64 geometry.
 */
#include "core/screen/test_pattern.h"

#include "platform/rtl/random.h"

namespace vemrak {
namespace {

// The generator's bound is exclusive: 255 itself never comes.
constexpr int kRandomByteBound = 255;

}  // namespace

ScreenFrame RandomTestFrame() {
  ScreenFrame frame{};
  for (std::uint8_t& byte : frame)
    byte = static_cast<std::uint8_t>(rtl::Random(kRandomByteBound));
  return frame;
}

QImage RenderTestPattern(std::span<const std::uint8_t, kScreenFrameBytes> frame) {
  // The fixed geometry goes through the same check as a reply: 128 x 64 is 8192 pixels, and 128 x
  // 8 bands is 1024 frame bytes.
  const ScreenPixels pixels = UnpackScreenFrame(frame, kPatternScreenWidth, kPatternScreenHeight);
  QImage picture = NewPicture(kPatternCellSize * kPatternScreenWidth,
                              kPatternCellSize * kPatternScreenHeight, kPatternBackground);
  for (int y = 0; y < kPatternScreenHeight; ++y) {
    for (int x = 0; x < kPatternScreenWidth; ++x) {
      const bool set = pixels[static_cast<std::size_t>(y * kPatternScreenWidth + x)] != 0;
      const int left = kPatternCellSize * x;
      const int top = kPatternCellSize * y;
      FillBlock(picture, left, top, kPatternDotSize, kPatternDotSize,
                set ? kPatternSetColour : kPatternClearColour);
      // The separator is the cell's third column at full height, so it also covers the corner of
      // the bottom row; for x = 1 the dot is in columns 3..4 and the separator in column 5.
      FillBlock(picture, left + kPatternDotSize, top, 1, kPatternCellSize, kPatternSeparatorColour);
    }
  }
  return picture;
}

}  // namespace vemrak
