/*
 * Builds and draws a pseudosection of a checked file: each A B M N row whose electrodes all have
 * positions becomes a dot at its pseudosection point, coloured by the array kind found for it and
 * ringed when a finding names its line. The constructor does all placing and range work once,
 * storing dots_, unplaced_ and frame_. Draw then paints title, axes, electrodes, dots and legend
 * from that state in that order, so later layers lie on top.
 */
#include "core/plot/pseudosection_plot.h"

#include <QFileInfo>
#include <QFont>
#include <algorithm>
#include <array>

namespace vemrak {
namespace {

constexpr double kMargin = 70.0;
constexpr double kTitleHeight = 50.0;
constexpr double kTopRoom = 50.0;     // above the frame: the electrodes and their numbers
constexpr double kLegendRoom = 40.0;  // below the axis names
constexpr double kDotRadius = 3.5;
constexpr double kRingRadius = 6.5;
constexpr double kElectrodeSize = 5.0;
constexpr double kLabelCharWidth = 7.0;
constexpr int kFontPixels = 12;
constexpr int kTitlePixels = 16;
constexpr double kPadding = 0.05;
constexpr double kLegendStep = 150.0;

// One colour an array, in the order of survey::ArrayKind, and one for rows of none.
const std::array<QColor, 6> kArrayColors{QColor(0, 114, 178),  QColor(230, 159, 0),
                                         QColor(0, 158, 115),  QColor(204, 121, 167),
                                         QColor(86, 180, 233), QColor(213, 94, 0)};
const QColor kOtherColor(120, 120, 120);

QColor ColorOf(std::optional<survey::ArrayKind> kind) {
  // Indexed by the kind's enum value; a row with no recognised kind gets kOtherColor.
  return kind ? kArrayColors[static_cast<std::size_t>(*kind)] : kOtherColor;
}

QFont FontOf(int pixels, bool bold = false) {
  QFont font;
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

// Depth grows downwards: the frame holds minus the depth.
double DepthText(double value) {
  // The frame holds minus the depth, so a frame value of -12 is labelled 12; zero is returned as
  // 0.0 so it never shows as -0.
  return value == 0.0 ? 0.0 : -value;
}

}  // namespace

PseudosectionPlot::PseudosectionPlot(const FileCheck& check, QSize size)
    : check_(check), size_(size) {
  survey::ElectrodePositions positions;
  for (const XyzRow& point : check.xyzRows)
    positions.Set(point.point, {point.x, point.y, point.z});
  std::vector<survey::Quadripole> rows;
  std::vector<std::int64_t> lines;
  for (const AbmnRow& row : check.abmnRows) {
    const auto& v = row.values;
    // Rows with an electrode below 0 or above survey::kHighestElectrode are counted as unplaced
    // and dropped before recognition.
    if (std::any_of(v.begin(), v.end(),
                    [](std::int32_t e) { return e < 0 || e > survey::kHighestElectrode; })) {
      ++unplaced_;
      continue;
    }
    rows.push_back({v[0], v[1], v[2], v[3]});
    // Kept in step with rows so that a dot can be matched to its file line for the findings.
    lines.push_back(row.line);
  }
  std::vector<std::int64_t> warned;
  for (const Finding& finding : check.findings)
    if (finding.line > 0) warned.push_back(finding.line);
  // One entry per row, in the order of rows.
  const std::vector<std::optional<survey::RecognisedRow>> kinds = survey::RecogniseRows(rows);
  std::vector<double> xs;
  // Seeded with 0 so that the vertical range always reaches the surface.
  std::vector<double> depths{0.0};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto at = survey::PseudosectionPointOf(rows[i], positions);
    if (!at) {
      ++unplaced_;
      continue;
    }
    // A linear search of the finding lines for each row.
    const bool marked = std::find(warned.begin(), warned.end(), lines[i]) != warned.end();
    dots_.push_back({*at, kinds[i] ? std::optional(kinds[i]->kind) : std::nullopt, marked});
    xs.push_back(at->x);
    depths.push_back(-at->depth);
  }
  // Electrode positions join the dot positions, so every electrode mark lies within the horizontal
  // range.
  for (const XyzRow& point : check.xyzRows)
    xs.push_back(point.x);
  // For 800 by 600 pixels the frame starts at (70, 100) and is 660 wide and 390 high.
  const QRectF area(kMargin, kTitleHeight + kTopRoom, size.width() - 2.0 * kMargin,
                    size.height() - kTitleHeight - kTopRoom - kMargin - kLegendRoom);
  const ValueRange vertical = Padded(RangeOf(depths), kPadding);
  // The bottom is padded but the top is pinned at 0, so the surface lies on the frame's top edge,
  // where the electrodes are drawn.
  frame_ = PlotFrame(area, Padded(RangeOf(xs), kPadding), {vertical.low, 0.0});
}

void PseudosectionPlot::Draw(QPainter& painter) const {
  painter.setRenderHint(QPainter::Antialiasing);
  DrawTitle(painter);
  DrawFrameAxes(painter, frame_, QString(),
                QStringLiteral("X: midway between the centres of A B and of M N (units as in "
                               "the file)"),
                QStringLiteral("pseudo-depth: largest electrode distance / 4"), false, DepthText);
  DrawElectrodes(painter);
  DrawDots(painter);
  DrawLegend(painter);
}

void PseudosectionPlot::DrawTitle(QPainter& painter) const {
  painter.setPen(Qt::black);
  painter.setFont(FontOf(kTitlePixels, true));
  const std::size_t marked = static_cast<std::size_t>(
      std::count_if(dots_.begin(), dots_.end(), [](const Dot& d) { return d.marked; }));
  QString title = QFileInfo(QString::fromLocal8Bit(check_.path.c_str())).fileName() +
                  ": pseudosection of " + QString::number(dots_.size()) + " rows";
  if (unplaced_ > 0) title += ", " + QString::number(unplaced_) + " without positions not drawn";
  if (marked > 0) title += ", " + QString::number(marked) + " with findings ringed in red";
  painter.drawText(QRectF(kMargin, 0, size_.width() - 2.0 * kMargin, kTitleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, title);
}

void PseudosectionPlot::DrawElectrodes(QPainter& painter) const {
  painter.setFont(FontOf(kFontPixels - 2));
  // Far to the left so that the first number is always drawn.
  double lastRight = -1e9;
  for (const XyzRow& point : check_.xyzRows) {
    const QPointF at(frame_.Map(point.x, 0.0).x(), frame_.Area().top());
    QPolygonF mark;
    mark << at << at + QPointF(-kElectrodeSize, -kElectrodeSize * 1.6)
         << at + QPointF(kElectrodeSize, -kElectrodeSize * 1.6);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPointColor);
    painter.drawPolygon(mark);
    // Numbers where they do not overlap the one before.
    const QString number = QString::number(point.point);
    const double width = kLabelCharWidth * number.size();
    // Skips a number that would start at or before the right end of the last one drawn: "12" is 14
    // wide, so centred at 100 it covers 93 to 107, and "13" centred at 110 starts at 103 and is
    // skipped; the electrode mark is drawn regardless.
    if (at.x() - width / 2.0 <= lastRight) continue;
    lastRight = at.x() + width / 2.0;
    painter.setPen(Qt::black);
    painter.drawText(QRectF(at.x() - width / 2.0, at.y() - 2.0 * kElectrodeSize - 16.0, width, 14),
                     Qt::AlignHCenter | Qt::AlignBottom, number);
  }
}

void PseudosectionPlot::DrawDots(QPainter& painter) const {
  if (dots_.empty()) {
    painter.setPen(Qt::black);
    painter.drawText(frame_.Area(), Qt::AlignCenter,
                     QStringLiteral("no A B M N row with positions for all its electrodes"));
    return;
  }
  painter.save();
  // Widened by the ring radius so that rings on the frame's edge are not cut off.
  painter.setClipRect(frame_.Area().adjusted(-kRingRadius, -kRingRadius, kRingRadius, kRingRadius));
  painter.setPen(Qt::NoPen);
  // Dots first, then rings in a second pass, so that every ring lies over all the dots.
  for (const Dot& dot : dots_) {
    painter.setBrush(ColorOf(dot.kind));
    painter.drawEllipse(frame_.Map(dot.at.x, -dot.at.depth), kDotRadius, kDotRadius);
  }
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(kMarkColor, 1.5));
  for (const Dot& dot : dots_)
    if (dot.marked)
      painter.drawEllipse(frame_.Map(dot.at.x, -dot.at.depth), kRingRadius, kRingRadius);
  painter.restore();
}

void PseudosectionPlot::DrawLegend(QPainter& painter) const {
  std::vector<std::optional<survey::ArrayKind>> shown;
  for (const Dot& dot : dots_)
    if (std::find(shown.begin(), shown.end(), dot.kind) == shown.end()) shown.push_back(dot.kind);
  std::sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
    // Recognised kinds by enum value, with the entry for no kind last.
    return a.has_value() && (!b.has_value() || *a < *b);
  });
  painter.setFont(FontOf(kFontPixels));
  // Centred in the room kept below the axis names.
  const double y = size_.height() - kLegendRoom / 2.0 - 4.0;
  double x = kMargin;
  for (const std::optional<survey::ArrayKind>& kind : shown) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(ColorOf(kind));
    painter.drawEllipse(QPointF(x + kDotRadius, y), kDotRadius, kDotRadius);
    painter.setPen(Qt::black);
    painter.drawText(QRectF(x + 3.0 * kDotRadius, y - kFontPixels, kLegendStep, 2 * kFontPixels),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     kind ? QString::fromUtf8(std::string(survey::ArrayName(*kind)).c_str())
                          : QStringLiteral("other"));
    // A fixed step per entry, whatever the length of its name.
    x += kLegendStep;
  }
}

}  // namespace vemrak
