/*
 * Draws a checked program file as one picture and writes any picture out as an image or file. The
 * constructor lays out three frames from the size: plan (X against Y at one scale) and elevation
 * (X against Z) side by side, and below them a chart of each A B M N row's four values. It also
 * collects the lines that findings name. Draw then paints the title and, for each frame, its axes
 * via DrawFrameAxes and then its points or series. The free functions paint any Picture on white
 * into a QImage, PNG bytes or SVG bytes, choosing the format by file extension. The plot holds a
 * reference to the FileCheck, which must outlive it.
 */
#include "core/plot/survey_plot.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QPolygonF>
#include <QSvgGenerator>
#include <algorithm>
#include <array>
#include <cmath>

namespace vemrak {
namespace {

// Also the room left of a frame for its vertical tick values and axis name: DrawFrameAxes sets
// tick text in a box kMargin - kTickLength - 2 wide and turns the name kMargin - 4 left of the
// frame.
constexpr double kMargin = 70.0;
constexpr double kTitleHeight = 50.0;
constexpr double kPanelGap = 100.0;
constexpr double kChartShare = 0.36;  // of the height below the title
constexpr double kPointRadius = 2.5;
// Larger than kPointRadius so the red ring stands clear around a dot; DrawPoints widens its clip
// by this much so rings on edge points stay whole.
constexpr double kMarkRadius = 4.5;
// The room a point number takes, generous for the font used, so that numbers never touch.
constexpr double kLabelCharWidth = 7.0;
constexpr double kLabelHeight = 12.0;
constexpr int kFontPixels = 12;
constexpr int kTitlePixels = 16;
constexpr int kTicksWanted = 6;
// Significant digits of a tick value: enough for round ticks, short enough for the margin.
constexpr int kTickDigits = 6;
constexpr double kTickLength = 5.0;
// Qt's PNG writer takes quality 0 as the strongest compression.
constexpr int kPngMostCompressed = 0;
constexpr double kPadding = 0.05;  // of a range's span, at each end
// Rows beyond this many are drawn as lines only, without a dot per value.
constexpr std::size_t kMaxDottedRows = 500;

// Indexed by series 0 to 3, the same index into each AbmnRow's values and into kSeriesNames, so
// both arrays keep A B M N order and equal size.
const std::array<QColor, 4> kSeriesColors{QColor(0, 114, 178), QColor(230, 159, 0),
                                          QColor(0, 158, 115), QColor(204, 121, 167)};
const std::array<const char*, 4> kSeriesNames{"A", "B", "M", "N"};

// The member pointer picks x, y or z, so one walk serves all three axes; values come in xyzRows
// order.
std::vector<double> Coordinates(const FileCheck& check, double XyzRow::*member) {
  std::vector<double> values;
  values.reserve(check.xyzRows.size());
  for (const XyzRow& row : check.xyzRows)
    values.push_back(row.*member);
  return values;
}

// All four values of every row go into one list, so the chart's vertical range covers A, B, M and
// N together.
std::vector<double> ElectrodeValues(const FileCheck& check) {
  std::vector<double> values;
  values.reserve(check.abmnRows.size() * 4);
  for (const AbmnRow& row : check.abmnRows)
    values.insert(values.end(), row.values.begin(), row.values.end());
  return values;
}

// A tick value as text, without the noise of binary fractions.
QString TickText(double value) {
  // Formats with 'g' and six significant digits: a tick computed as 0.30000000000000004 prints as
  // 0.3, and 1234567 as 1.23457e+06.
  return QString::number(value, 'g', kTickDigits);
}

QFont FontOf(int pixels, bool bold = false) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

// At the default 1200 by 900, top is 50 + 35 = 85 and below is 900 - 85 - 70 = 745. The chart
// takes 745 × 0.36 = 268.2. Each panel is then 745 - 268.2 - 100 = 376.8 high and (1200 - 140 -
// 100) / 2 = 480 wide.
SurveyPlot::SurveyPlot(const FileCheck& check, QSize size) : check_(check), size_(size) {
  const double width = size.width();
  const double height = size.height();
  const double top = kTitleHeight + kMargin / 2.0;
  const double below = height - top - kMargin;
  const double chartHeight = below * kChartShare;
  const double panelHeight = below - chartHeight - kPanelGap;
  const double panelWidth = (width - 2.0 * kMargin - kPanelGap) / 2.0;
  const QRectF planArea(kMargin, top, panelWidth, panelHeight);
  const QRectF elevationArea(kMargin + panelWidth + kPanelGap, top, panelWidth, panelHeight);
  const QRectF chartArea(kMargin, height - kMargin - chartHeight, width - 2.0 * kMargin,
                         chartHeight);
  // Plan and elevation share this padded X range, so a point sits at the same horizontal place in
  // both; only the plan forces X and Y to one scale.
  const ValueRange xs = Padded(RangeOf(Coordinates(check, &XyzRow::x)), kPadding);
  plan_ = PlotFrame::EqualScale(planArea, xs,
                                Padded(RangeOf(Coordinates(check, &XyzRow::y)), kPadding));
  elevation_ =
      PlotFrame(elevationArea, xs, Padded(RangeOf(Coordinates(check, &XyzRow::z)), kPadding));
  // At least 2, so the row range 1..rows never has zero span: with no rows or one row the axis
  // still runs from 1 to 2.
  const double rows = static_cast<double>(std::max<std::size_t>(check.abmnRows.size(), 2));
  chart_ = PlotFrame(chartArea, Padded({1.0, rows}, kPadding / 2.0),
                     Padded(RangeOf(ElectrodeValues(check)), kPadding));
  // Findings whose line is not above zero mark nothing; the set keeps each line once, however many
  // findings name it.
  for (const Finding& finding : check.findings)
    if (finding.line > 0) markedLines_.insert(finding.line);
}

// The frame is told apart by address: only the elevation_ member itself maps Z, while any other
// frame, the plan included, maps Y. Callers must therefore pass the members, not copies.
QPointF SurveyPlot::PointAt(const PlotFrame& frame, const XyzRow& row) const {
  return frame.Map(row.x, &frame == &elevation_ ? row.z : row.y);
}

QRectF SurveyPlot::LabelBox(const PlotFrame& frame, const XyzRow& row) const {
  const QPointF at = PointAt(frame, row) + QPointF(kPointRadius + 2, -kPointRadius - 2);
  const double width = kLabelCharWidth * static_cast<double>(QString::number(row.point).size());
  return {at.x(), at.y() - kLabelHeight, width, kLabelHeight};
}

// Works greedily in file order: a box whose centre lies outside the frame is skipped, and so is a
// box touching any kept box, so earlier points win their numbers.
std::vector<std::size_t> SurveyPlot::LabelledPoints(const PlotFrame& frame) const {
  std::vector<std::size_t> labelled;
  std::vector<QRectF> taken;
  for (std::size_t i = 0; i < check_.xyzRows.size(); ++i) {
    const QRectF box = LabelBox(frame, check_.xyzRows[i]);
    if (!frame.Area().contains(box.center())) continue;
    if (std::any_of(taken.begin(), taken.end(),
                    [&box](const QRectF& other) { return other.intersects(box); }))
      continue;
    taken.push_back(box);
    labelled.push_back(i);
  }
  return labelled;
}

// Each frame's axes are drawn before its contents, so dots and lines lie over the box.
void SurveyPlot::Draw(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  DrawTitle(painter);
  const QString units = QStringLiteral(" (units as in the file)");
  DrawFrameAxes(painter, plan_, QStringLiteral("Plan: X against Y"), "X" + units, "Y", false);
  DrawPoints(painter, plan_);
  DrawFrameAxes(painter, elevation_, QStringLiteral("Elevation: X against Z"), "X" + units, "Z",
                false);
  DrawPoints(painter, elevation_);
  // Rows are counted in whole numbers.
  DrawFrameAxes(painter, chart_, QStringLiteral("A B M N rows in file order"),
                QStringLiteral("row"), QStringLiteral("electrode"), true);
  DrawChart(painter);
}

void SurveyPlot::DrawTitle(QPainter& painter) const {
  painter.setPen(Qt::black);
  painter.setFont(FontOf(kTitlePixels, true));
  // Counts distinct marked lines, not rows.
  const std::size_t marked = markedLines_.size();
  // The path is a byte string in the local encoding; only its file name is shown.
  QString title = QFileInfo(QString::fromLocal8Bit(check_.path.c_str())).fileName() + ": " +
                  QString::number(check_.abmnRows.size()) + " A B M N rows, " +
                  QString::number(check_.xyzRows.size()) + " points";
  if (marked > 0) title += ", " + QString::number(marked) + " lines with findings marked in red";
  painter.drawText(QRectF(kMargin, 0, size_.width() - 2.0 * kMargin, kTitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
}

void SurveyPlot::DrawPoints(QPainter& painter, const PlotFrame& frame) const {
  if (check_.xyzRows.empty()) {
    painter.drawText(frame.Area(), Qt::AlignCenter, QStringLiteral("no X Y Z rows"));
    return;
  }
  painter.save();
  // The clip is widened by the ring radius so rings on edge points stay whole, while points
  // outside that are cut.
  painter.setClipRect(frame.Area().adjusted(-kMarkRadius, -kMarkRadius, kMarkRadius, kMarkRadius));
  painter.setPen(Qt::NoPen);
  painter.setBrush(kPointColor);
  for (const XyzRow& row : check_.xyzRows)
    painter.drawEllipse(PointAt(frame, row), kPointRadius, kPointRadius);
  // Rings are drawn in a pass after all dots, so no later dot covers a ring; numbers come last and
  // lie over both.
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kMarkColor, 1.5));
  for (const XyzRow& row : check_.xyzRows)
    if (Marked(row.line)) painter.drawEllipse(PointAt(frame, row), kMarkRadius, kMarkRadius);
  painter.setPen(Qt::black);
  painter.setFont(FontOf(kFontPixels - 2));
  for (const std::size_t i : LabelledPoints(frame)) {
    const XyzRow& row = check_.xyzRows[i];
    painter.drawText(LabelBox(frame, row), Qt::AlignLeft | Qt::AlignBottom,
                     QString::number(row.point));
  }
  painter.restore();
}

void SurveyPlot::DrawChart(QPainter& painter) const {
  if (check_.abmnRows.empty()) {
    painter.drawText(chart_.Area(), Qt::AlignCenter, QStringLiteral("no A B M N rows"));
    return;
  }
  painter.save();
  painter.setClipRect(chart_.Area());
  // Marked rows become red vertical lines across the whole chart, drawn first so the series lines
  // lie over them.
  painter.setPen(QPen(kMarkColor, 1.0));
  for (std::size_t i = 0; i < check_.abmnRows.size(); ++i)
    if (Marked(check_.abmnRows[i].line)) {
      // Rows are one-based on the axis, matching the range that starts at 1.
      const double row = static_cast<double>(i + 1);
      painter.drawLine(chart_.Map(row, chart_.Vertical().low),
                       chart_.Map(row, chart_.Vertical().high));
    }
  for (std::size_t series = 0; series < kSeriesColors.size(); ++series) {
    QPolygonF line;
    for (std::size_t i = 0; i < check_.abmnRows.size(); ++i)
      line << chart_.Map(static_cast<double>(i + 1), check_.abmnRows[i].values[series]);
    painter.setPen(QPen(kSeriesColors[series], 1.5));
    painter.drawPolyline(line);
    if (check_.abmnRows.size() > kMaxDottedRows) continue;
    painter.setBrush(kSeriesColors[series]);
    for (const QPointF& at : line)
      painter.drawEllipse(at, kPointRadius, kPointRadius);
  }
  // Restored before the legend: its letters sit 6 pixels above the chart, and the chart clip would
  // cut them. A, B, M and N stand 120, 90, 60 and 30 pixels left of the chart's right edge.
  painter.restore();
  painter.setFont(FontOf(kFontPixels, true));
  for (std::size_t series = 0; series < kSeriesColors.size(); ++series) {
    painter.setPen(kSeriesColors[series]);
    painter.drawText(QPointF(chart_.Area().right() - 120.0 + 30.0 * static_cast<double>(series),
                             chart_.Area().top() - 6.0),
                     kSeriesNames[series]);
  }
}

void DrawFrameAxes(QPainter& painter, const PlotFrame& frame, const QString& title,
                   const QString& horizontal, const QString& vertical, bool wholeHorizontal,
                   double (*verticalText)(double)) {
  const QRectF area = frame.Area();
  painter.setPen(QPen(Qt::black, 1.0));
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  painter.setFont(FontOf(kFontPixels, true));
  painter.drawText(
      QRectF(area.left(), area.top() - 2.0 * kFontPixels, area.width(), kFontPixels * 2),
      Qt::AlignLeft | Qt::AlignVCenter, title);
  painter.setFont(FontOf(kFontPixels));
  for (const double tick : NiceTicks(frame.Horizontal(), kTicksWanted)) {
    // Drops fractional ticks, so of the ticks 1, 1.5, 2 and 2.5 only 1 and 2 are drawn.
    if (wholeHorizontal && tick != std::floor(tick)) continue;
    // Horizontal ticks hang down from the point mapped at the vertical range's low end, each with
    // its value in a 100-pixel box centred under it.
    const QPointF at = frame.Map(tick, frame.Vertical().low);
    painter.drawLine(at, at + QPointF(0, kTickLength));
    painter.drawText(QRectF(at.x() - 50, at.y() + kTickLength, 100, kFontPixels + 4),
                     Qt::AlignHCenter | Qt::AlignTop, TickText(tick));
  }
  for (const double tick : NiceTicks(frame.Vertical(), kTicksWanted)) {
    // Vertical ticks stick out left from the horizontal range's low end; when given,
    // `verticalText` changes the tick value before it is formatted.
    const QPointF at = frame.Map(frame.Horizontal().low, tick);
    painter.drawLine(at, at - QPointF(kTickLength, 0));
    painter.drawText(
        QRectF(at.x() - kMargin, at.y() - kFontPixels, kMargin - kTickLength - 2, 2 * kFontPixels),
        Qt::AlignRight | Qt::AlignVCenter,
        TickText(verticalText != nullptr ? verticalText(tick) : tick));
  }
  painter.drawText(
      QRectF(area.left(), area.bottom() + kFontPixels + 6, area.width(), kFontPixels + 6),
      Qt::AlignHCenter | Qt::AlignTop, horizontal);
  painter.save();
  // Rotating by -90 degrees makes the name read upward; its box is centred on the new origin,
  // which lies level with the frame's vertical middle.
  painter.translate(area.left() - kMargin + 4, area.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-area.height() / 2, 0, area.height(), kFontPixels + 4),
                   Qt::AlignHCenter | Qt::AlignTop, vertical);
  painter.restore();
}

std::optional<PlotFormat> PlotFormatFor(const QString& fileName) {
  // The suffix is lowered first, so plot.PNG and plot.Svg both match; a name with no suffix or
  // another suffix gives nothing.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QStringLiteral("png")) return PlotFormat::kPng;
  if (suffix == QStringLiteral("svg")) return PlotFormat::kSvg;
  return std::nullopt;
}

QImage RenderPlotImage(const Picture& plot) {
  // RGB32 has no alpha, and a new QImage's pixels are not initialised, so the image is filled
  // white before drawing.
  QImage image(plot.Size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  plot.Draw(painter);
  return image;
}

QByteArray RenderPlotFile(const Picture& plot, PlotFormat format) {
  QByteArray bytes;
  // The buffer writes into `bytes`, which is returned once the writer has finished.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (format == PlotFormat::kPng) {
    RenderPlotImage(plot).save(&buffer, "PNG", kPngMostCompressed);
    return bytes;
  }
  QSvgGenerator generator;
  generator.setOutputDevice(&buffer);
  generator.setSize(plot.Size());
  generator.setViewBox(QRect(QPoint(0, 0), plot.Size()));
  generator.setTitle(QStringLiteral("Program file"));
  {
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), plot.Size()), Qt::white);
    plot.Draw(painter);
  }
  return bytes;
}

}  // namespace vemrak
