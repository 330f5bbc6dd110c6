#include "core/plot/pseudosection_plot.h"

#include <QImage>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/image/program_check.h"
#include "support/qt_application.h"

namespace vemrak {
namespace {

class PseudosectionPlotTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
};

// Dipole-dipole a=1 n=1..3 on six electrodes 2 m apart, then a pole-dipole row, a row with an
// electrode used twice (warned about) and one with an electrode that has no point.
constexpr char kProgram[] =
    "# A B M N\r\n1 1 2 3 4\r\n2 2 3 4 5\r\n3 3 4 5 6\r\n4 1 2 4 5\r\n5 2 3 5 6\r\n6 1 2 5 6\r\n"
    "7 1 0 3 4\r\n8 1 2 2 3\r\n9 1 2 3 9\r\n# X Y Z\r\n1 0 0 0\r\n2 2 0 0\r\n3 4 0 0\r\n"
    "4 6 0 0\r\n5 8 0 0\r\n6 10 0 0\r\n#\r\n";

// Each row's dot stands midway between its dipoles' centres, a quarter of its largest electrode
// distance deep, coloured by its array; dipole-dipole shows its triangle of levels.
TEST_F(PseudosectionPlotTest, PlacesEachRowAtItsPointAndDepth) {
  const FileCheck check = CheckProgramText("T.SWI", kProgram);
  const PseudosectionPlot plot(check);
  ASSERT_EQ(plot.Dots().size(), 8u);
  EXPECT_EQ(plot.Unplaced(), 1u);
  struct Expected {
    double x, depth;
    bool dipoleDipole, marked;
  };
  const Expected expected[] =
      {
          {3, 1.5, true, false},    {5, 1.5, true, false}, {7, 1.5, true, false},
          {4, 2, true, false},      {6, 2, true, false},   {5, 2.5, true, false},
          {2.5, 1.5, false, false},  // pole-dipole: A alone at 0, M N centred at 5
          {2, 1, false, true},       // B = M: warned about
      };
  std::set<double> levels;
  for (std::size_t i = 0; i < plot.Dots().size(); ++i) {
    const PseudosectionPlot::Dot& dot = plot.Dots()[i];
    EXPECT_DOUBLE_EQ(dot.at.x, expected[i].x) << i;
    EXPECT_DOUBLE_EQ(dot.at.depth, expected[i].depth) << i;
    EXPECT_EQ(dot.kind == survey::ArrayKind::kDipoleDipole, expected[i].dipoleDipole) << i;
    EXPECT_EQ(dot.marked, expected[i].marked) << i;
    if (expected[i].dipoleDipole) levels.insert(dot.at.depth);
  }
  EXPECT_EQ(levels.size(), 3u);
  EXPECT_EQ(plot.Dots()[6].kind, survey::ArrayKind::kPoleDipole);

  // Deeper rows lie lower in the picture, and every dot is inked.
  const QImage image = RenderPlotImage(plot);
  EXPECT_EQ(image.size(), kPlotSize);
  EXPECT_LT(plot.Frame().Map(0, -1.5).y(), plot.Frame().Map(0, -2.5).y());
  for (const PseudosectionPlot::Dot& dot : plot.Dots())
    EXPECT_NE(image.pixel(plot.Frame().Map(dot.at.x, -dot.at.depth).toPoint()),
              qRgb(255, 255, 255));
}

}  // namespace
}  // namespace vemrak
