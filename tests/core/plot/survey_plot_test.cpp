#include "core/plot/survey_plot.h"

#include <QImage>
#include <string>

#include <gtest/gtest.h>

#include "core/image/program_check.h"
#include "support/qt_application.h"

namespace vemrak {
namespace {

// Within a few steps per channel of `expected`, as the edges of antialiased dots allow.
bool Near(QRgb pixel, const QColor& expected) {
  const int tolerance = 24;
  return std::abs(qRed(pixel) - expected.red()) < tolerance &&
         std::abs(qGreen(pixel) - expected.green()) < tolerance &&
         std::abs(qBlue(pixel) - expected.blue()) < tolerance;
}

QRgb PixelAt(const QImage& image, QPointF at) {
  return image.pixel(at.toPoint());
}

// How many pixels within `reach` of `at` are of `color`.
int CountNear(const QImage& image, QPointF at, int reach, const QColor& color) {
  int count = 0;
  const QPoint centre = at.toPoint();
  for (int dy = -reach; dy <= reach; ++dy)
    for (int dx = -reach; dx <= reach; ++dx)
      count += Near(image.pixel(centre + QPoint(dx, dy)), color);
  return count;
}

class SurveyPlotTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::EnsureApplication(); }
};

constexpr char kThreePoints[] =
    "# A B M N\r\n1 1 4 2 3\r\n2 2 5 3 4\r\n# X Y Z\r\n1 0 0 100\r\n2 40 10 102\r\n"
    "3 100 -20 101\r\n#\r\n";

TEST_F(SurveyPlotTest, HasItsSizeAndIsNotBlank) {
  const FileCheck check = CheckProgramText("T.SWI", kThreePoints);
  const SurveyPlot plot(check);
  const QImage image = RenderPlotImage(plot);
  EXPECT_EQ(image.size(), kPlotSize);
  int inked = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      inked += image.pixel(x, y) != qRgb(255, 255, 255);
  EXPECT_GT(inked, image.width() * image.height() / 100);
}

// Each point's dot is where its coordinates put it, in plan and in elevation, and where a point
// would stand with X and Y swapped there is none.
TEST_F(SurveyPlotTest, DrawsEachPointWhereItsCoordinatesPutIt) {
  const FileCheck check = CheckProgramText("T.SWI", kThreePoints);
  const SurveyPlot plot(check);
  const QImage image = RenderPlotImage(plot);
  for (const XyzRow& row : check.xyzRows) {
    EXPECT_TRUE(Near(PixelAt(image, plot.Plan().Map(row.x, row.y)), kPointColor)) << row.point;
    EXPECT_TRUE(Near(PixelAt(image, plot.Elevation().Map(row.x, row.z)), kPointColor)) << row.point;
  }
  EXPECT_EQ(PixelAt(image, plot.Plan().Map(70, 0)), qRgb(255, 255, 255));
  EXPECT_EQ(PixelAt(image, plot.Elevation().Map(70, 100)), qRgb(255, 255, 255));
  // The plan keeps one scale: 100 units of X take as many pixels as 100 of Y.
  EXPECT_DOUBLE_EQ(plot.Plan().Map(100, 0).x() - plot.Plan().Map(0, 0).x(),
                   plot.Plan().Map(0, 0).y() - plot.Plan().Map(0, 100).y());
}

TEST_F(SurveyPlotTest, RingsThePointsThatCheckHasFindingsOn) {
  const FileCheck check =
      CheckProgramText("T.SWI", "# X Y Z\r\n1 0 0 0\r\n1 50 0 0\r\n3 100 0 0\r\n#\r\n");
  ASSERT_EQ(check.findings.size(), 1u);  // the repeated point number on line 3
  const SurveyPlot plot(check);
  const QImage image = RenderPlotImage(plot);
  EXPECT_GT(CountNear(image, plot.Plan().Map(50, 0), 6, kMarkColor), 8);
  EXPECT_GT(CountNear(image, plot.Elevation().Map(50, 0), 6, kMarkColor), 8);
  EXPECT_EQ(CountNear(image, plot.Plan().Map(100, 0), 6, kMarkColor), 0);
}

// Ten thousand points keep their dots, while their numbers are thinned out so that none
// overlaps another; a small file has every point numbered.
TEST_F(SurveyPlotTest, ThinsOutNumbersNotPoints) {
  std::string text = "# X Y Z\r\n";
  for (int i = 0; i < 10000; ++i)
    text +=
        std::to_string(i % 256) + " " + std::to_string(i) + " " + std::to_string(i % 7) + " 0\r\n";
  const FileCheck big = CheckProgramText("BIG.SWI", text);
  const SurveyPlot plot(big);
  const std::vector<std::size_t> labelled = plot.LabelledPoints(plot.Plan());
  EXPECT_GT(labelled.size(), 10u);
  EXPECT_LT(labelled.size(), 300u);
  const QImage image = RenderPlotImage(plot);
  EXPECT_TRUE(Near(PixelAt(image, plot.Plan().Map(9999, 9999 % 7)), kMarkColor) ||
              Near(PixelAt(image, plot.Plan().Map(9999, 9999 % 7)), kPointColor));
  const FileCheck small = CheckProgramText("T.SWI", kThreePoints);
  const SurveyPlot smallPlot(small);
  EXPECT_EQ(smallPlot.LabelledPoints(smallPlot.Elevation()).size(), 3u);
}

TEST_F(SurveyPlotTest, WritesPngAndSvgFiles) {
  const FileCheck check = CheckProgramText("T.SWI", kThreePoints);
  const SurveyPlot plot(check);
  const QImage png = QImage::fromData(RenderPlotFile(plot, PlotFormat::kPng), "PNG");
  EXPECT_EQ(png.size(), kPlotSize);
  const QByteArray svg = RenderPlotFile(plot, PlotFormat::kSvg);
  EXPECT_TRUE(svg.contains("<svg"));
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 1200 900\""));
}

TEST(PlotFormatFor, GoesByTheExtensionInAnyCase) {
  EXPECT_EQ(PlotFormatFor("a.png"), PlotFormat::kPng);
  EXPECT_EQ(PlotFormatFor("dir.x/A.SVG"), PlotFormat::kSvg);
  EXPECT_EQ(PlotFormatFor("a.bmp"), std::nullopt);
  EXPECT_EQ(PlotFormatFor("png"), std::nullopt);
}

}  // namespace
}  // namespace vemrak
