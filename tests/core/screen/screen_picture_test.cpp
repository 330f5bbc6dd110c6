/*
 * Checks the two picture helpers: NewPicture gives a 24-bit image of the asked size filled with
 * one colour, and FillBlock paints only its width-by-height block, here columns 2 to 4 of rows 1
 * and 2.
 */
#include "core/screen/screen_picture.h"

#include <gtest/gtest.h>

#include "core/screen/picture_probe.h"

namespace vemrak {
namespace {

constexpr Rgb kGround{1, 2, 3};
// Each channel differs from the others and from the ground's, so a swapped channel order shows as
// a mismatch.
constexpr Rgb kInk{250, 128, 7};

TEST(NewPicture, Is24BitAndFilledWithTheGround) {
  const QImage picture = NewPicture(5, 4, kGround);
  EXPECT_EQ(picture.size(), QSize(5, 4));
  EXPECT_EQ(picture.depth(), 24);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x)
      EXPECT_EQ(RgbAt(picture, x, y), kGround) << x << "," << y;
  }
}

TEST(FillBlock, PaintsOnlyTheBlockWithRedGreenBlueInPlace) {
  QImage picture = NewPicture(6, 5, kGround);
  FillBlock(picture, 2, 1, 3, 2, kInk);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
      EXPECT_EQ(RgbAt(picture, x, y), inside ? kInk : kGround) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vemrak
