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

// A picture that draws itself at its size, for the PNG and SVG writers.
class Picture {
 public:
  virtual ~Picture() = default;
  virtual QSize Size() const = 0;
  virtual void Draw(QPainter& painter) const = 0;
};

class SurveyPlot final : public Picture {
 public:
  explicit SurveyPlot(const FileCheck& check, QSize size = kPlotSize);

  QSize Size() const override { return size_; }
  const PlotFrame& Plan() const { return plan_; }
  const PlotFrame& Elevation() const { return elevation_; }
  const PlotFrame& Chart() const { return chart_; }
  // The points, by index in file order, whose numbers are written in `frame` (plan or
  // elevation): in file order, each where it overlaps no number written before it, so that
  // crowded points keep their dots but not all their numbers.
  std::vector<std::size_t> LabelledPoints(const PlotFrame& frame) const;

  void Draw(QPainter& painter) const override;

 private:
  bool Marked(std::int64_t line) const { return markedLines_.count(line) > 0; }
  void DrawTitle(QPainter& painter) const;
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

// The picture on a white ground, at its size.
QImage RenderPlotImage(const Picture& plot);

// The bytes of the picture file.
QByteArray RenderPlotFile(const Picture& plot, PlotFormat format);

// Draws `frame`'s box, its title above it, ticks and their values on both axes, and the axes'
// names. `verticalText` gives the text of a vertical tick (the value itself when empty); with
// `wholeHorizontal`, only whole horizontal ticks are drawn.
void DrawFrameAxes(QPainter& painter, const PlotFrame& frame, const QString& title,
                   const QString& horizontal, const QString& vertical, bool wholeHorizontal,
                   double (*verticalText)(double) = nullptr);

}  // namespace vemrak
