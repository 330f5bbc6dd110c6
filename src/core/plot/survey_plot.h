// A picture of a program file as a surveyor reads it: the points in plan (X against Y) and in
// elevation (X against Z) with their numbers, and the A B M N rows as four values per row in file
// order, with the rows and points that "check" has findings on marked in red.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "core/image/program_check.h"
#include "core/plot/plot_frame.h"

namespace vemrak {

inline constexpr QSize kPlotSize{1200, 900};

inline const QColor kPointColor{31, 78, 153};
inline const QColor kMarkColor{204, 32, 32};

class SurveyPlot {
 public:
  explicit SurveyPlot(const FileCheck& check, QSize size = kPlotSize);

  QSize Size() const { return size_; }
  const PlotFrame& Plan() const { return plan_; }
  const PlotFrame& Elevation() const { return elevation_; }
  const PlotFrame& Chart() const { return chart_; }
  // The points, by index in file order, whose numbers are written in `frame` (plan or
  // elevation): in file order, each where it overlaps no number written before it, so that
  // crowded points keep their dots but not all their numbers.
  std::vector<std::size_t> LabelledPoints(const PlotFrame& frame) const;

  void Draw(QPainter& painter) const;

 private:
  bool Marked(std::int64_t line) const { return markedLines_.count(line) > 0; }
  void DrawTitle(QPainter& painter) const;
  void DrawAxes(QPainter& painter, const PlotFrame& frame, const QString& title,
                const QString& horizontal, const QString& vertical) const;
  QPointF PointAt(const PlotFrame& frame, const XyzRow& row) const;
  QRectF LabelBox(const PlotFrame& frame, const XyzRow& row) const;
  void DrawPoints(QPainter& painter, const PlotFrame& frame) const;
  void DrawChart(QPainter& painter) const;

  const FileCheck& check_;
  QSize size_;
  PlotFrame plan_;
  PlotFrame elevation_;
  PlotFrame chart_;
  std::set<std::int64_t> markedLines_;
};

enum class PlotFormat { kPng, kSvg };

// The format that a picture's file name asks for by its extension, in any case.
std::optional<PlotFormat> PlotFormatFor(const QString& fileName);

// The picture on a white ground, at the plot's size.
QImage RenderPlotImage(const SurveyPlot& plot);

// The bytes of the picture file.
QByteArray RenderPlotFile(const SurveyPlot& plot, PlotFormat format);

}  // namespace vemrak
