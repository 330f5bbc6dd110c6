/*
 * Checks TCGauge's arithmetic and painting. Progress is held within 0 to the maximum, the
 * percentage rounds down, and a maximum of 0 is ignored. The gauge repaints only when the
 * whole-number percentage changes. Each test gets a fresh gauge from the fixture, while the
 * application object is made once for the suite, before any widget.
 */
#include "ui/cgauge.h"

#include <gtest/gtest.h>

#include <QImage>

#include "support/qt_application.h"
#include "ui/painted_percentages.h"

namespace {

class TCGaugeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vemrak::testing::EnsureApplication(); }
  TCGauge gauge;
};

struct GaugeCase {
  long maxValue;
  long progress;
  long shownProgress;
  int percent;
};

class GaugeArithmetic : public TCGaugeTest, public ::testing::WithParamInterface<GaugeCase> {};

// With maximum 3 and progress 2, 2 * 100 / 3 = 66.67, shown as 66. Progress 11 over maximum 10 is
// held at 10, giving 100%, and -1 is raised to 0.
TEST_P(GaugeArithmetic, ClampsAndRoundsDown) {
  gauge.SetMaxValue(GetParam().maxValue);
  gauge.SetProgress(GetParam().progress);
  EXPECT_EQ(gauge.Progress(), GetParam().shownProgress);
  EXPECT_EQ(gauge.PercentDone(), GetParam().percent);
}

INSTANTIATE_TEST_SUITE_P(Cases, GaugeArithmetic,
                         ::testing::Values(GaugeCase{100, 0, 0, 0}, GaugeCase{3, 1, 1, 33},
                                           GaugeCase{3, 2, 2, 66}, GaugeCase{3, 3, 3, 100},
                                           GaugeCase{2048, 2047, 2047, 99},
                                           GaugeCase{10, 11, 10, 100}, GaugeCase{10, -1, 0, 0},
                                           GaugeCase{65535, 65535, 65535, 100}),
                         [](const auto& info) {
                           // Adding 1 to progress turns the -1 case into "Progress0", because
                           // parameterized test names may not hold a minus sign.
                           return "Max" + std::to_string(info.param.maxValue) + "Progress" +
                                  std::to_string(info.param.progress + 1);
                         });

TEST_F(TCGaugeTest, ZeroMaximumKeepsThePreviousOne) {
  gauge.SetMaxValue(40);
  gauge.SetProgress(10);
  gauge.SetMaxValue(0);
  // 10 of 40 gives 25%, so the earlier maximum is still the divisor.
  EXPECT_EQ(gauge.MaxValue(), 40);
  EXPECT_EQ(gauge.PercentDone(), 25);
}

TEST_F(TCGaugeTest, LowerMaximumPullsProgressDown) {
  gauge.SetProgress(80);
  gauge.SetMaxValue(50);
  // Lowering the maximum below the current progress of 80 pulls progress down to the new maximum,
  // 50.
  EXPECT_EQ(gauge.Progress(), 50);
  EXPECT_EQ(gauge.PercentDone(), 100);
}

// An operation runs without serving events; the gauge must paint itself when its figure moves.
TEST_F(TCGaugeTest, PaintsAtOnceWhenThePercentageChangesAndOnlyThen) {
  gauge.resize(313, 28);
  gauge.show();
  // Showing the gauge and processing events first gets the first paint out of the way. Clearing
  // `seen` after SetMaxValue leaves only the paints caused by SetProgress.
  QCoreApplication::processEvents();
  vemrak::testing::PaintedPercentages painted(gauge);
  gauge.SetMaxValue(200);
  painted.seen.clear();
  gauge.SetProgress(1);  // still 0%
  gauge.SetProgress(2);  // 1%
  gauge.SetProgress(3);  // still 1%
  gauge.SetProgress(200);
  EXPECT_EQ(painted.seen, (std::vector<int>{1, 100}));
}

TEST_F(TCGaugeTest, DrawsNavyBarFromTheLeftOnWhite) {
  gauge.resize(313, 28);
  gauge.SetMaxValue(4);
  gauge.SetProgress(1);
  const QImage shot = gauge.grab().toImage();
  // 1 of 4 fills about the left quarter of 313 pixels, which is near 78. So x=5 lies inside the
  // bar and x=300 lies on the background.
  EXPECT_EQ(shot.pixelColor(5, 3), QColor(0, 0, 128));
  EXPECT_EQ(shot.pixelColor(300, 3), QColor(Qt::white));
}

}  // namespace
