/*
 * Checks PlotFrame's mapping from data values to pixels, the equal-scale frame, range building in
 * RangeOf and tick placement in NiceTicks, each against worked numbers.
 */
#include "core/plot/plot_frame.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak {
namespace {

using ::testing::ElementsAreArray;

TEST(PlotFrame, PutsTheLowEndsAtTheBottomLeft) {
  // X from -5 to 15 spans the 200 pixels from 10. Y from 100 to 110 rises from the bottom at 120
  // to the top at 20, so (5, 105) maps to the centre (110, 70).
  const PlotFrame frame(QRectF(10, 20, 200, 100), {-5, 15}, {100, 110});
  EXPECT_EQ(frame.Map(-5, 100), QPointF(10, 120));
  EXPECT_EQ(frame.Map(15, 110), QPointF(210, 20));
  EXPECT_EQ(frame.Map(5, 105), QPointF(110, 70));
}

TEST(PlotFrame, EqualScaleKeepsDistancesAlikeInBothDirections) {
  // Both ranges span 10, so the 100-pixel height sets 10 pixels per unit. The 100-pixel x extent
  // is centred in the 400-pixel width, which puts x = 5 at 200.
  const PlotFrame frame = PlotFrame::EqualScale(QRectF(0, 0, 400, 100), {0, 10}, {0, 10});
  const QPointF origin = frame.Map(0, 0);
  EXPECT_DOUBLE_EQ(frame.Map(10, 0).x() - origin.x(), origin.y() - frame.Map(0, 10).y());
  // The taller range fills the height; the other is centred.
  EXPECT_DOUBLE_EQ(origin.y(), 100.0);
  EXPECT_DOUBLE_EQ(frame.Map(5, 5).x(), 200.0);
}

TEST(RangeOf, WidensASingleValueAndDefaultsWhenEmpty) {
  EXPECT_EQ(RangeOf({3.0, 3.0}).low, 2.0);
  EXPECT_EQ(RangeOf({3.0, 3.0}).high, 4.0);
  EXPECT_EQ(RangeOf({}).Span(), 1.0);
  EXPECT_EQ(RangeOf({5.0, -2.0, 1.0}).low, -2.0);
  EXPECT_EQ(RangeOf({5.0, -2.0, 1.0}).high, 5.0);
}

struct TickCase {
  ValueRange range;
  std::vector<double> ticks;
};

class Ticks : public ::testing::TestWithParam<TickCase> {};

TEST_P(Ticks, FallOnRoundNumbersWithinTheRange) {
  EXPECT_THAT(NiceTicks(GetParam().range, 5), ElementsAreArray(GetParam().ticks));
}

INSTANTIATE_TEST_SUITE_P(Ranges, Ticks,
                         ::testing::Values(TickCase{{0, 10}, {0, 2, 4, 6, 8, 10}},
                                           TickCase{{-3, 47}, {0, 10, 20, 30, 40}},
                                           TickCase{{99.8, 101.9}, {100, 100.5, 101, 101.5}},
                                           TickCase{{-0.3, 0.3}, {-0.2, 0, 0.2}}));

}  // namespace
}  // namespace vemrak
