// A program file as a geophysicist judges it: every A B M N row a dot at its place along the line
// and its pseudo-depth, coloured by the array it belongs to, the electrodes marked along the top
// and the rows that "check" warns about ringed in red.
#pragma once

#include <QPainter>
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

#include "core/image/program_check.h"
#include "core/plot/plot_frame.h"
#include "core/plot/survey_plot.h"
#include "core/survey/electrode_arrays.h"
#include "core/survey/electrode_geometry.h"

namespace vemrak {

class PseudosectionPlot final : public Picture {
 public:
  explicit PseudosectionPlot(const FileCheck& check, QSize size = kPlotSize);

  QSize Size() const override { return size_; }
  void Draw(QPainter& painter) const override;

  // One dot a placed row, in file order.
  struct Dot {
    survey::PseudosectionPoint at;
    std::optional<survey::ArrayKind> kind;  // nothing: no array recognised
    bool marked = false;                    // check warns about its line
  };
  const std::vector<Dot>& Dots() const { return dots_; }
  // Rows that could not be placed: an electrode without a position.
  std::size_t Unplaced() const { return unplaced_; }
  const PlotFrame& Frame() const { return frame_; }

 private:
  void DrawTitle(QPainter& painter) const;
  void DrawElectrodes(QPainter& painter) const;
  void DrawDots(QPainter& painter) const;
  void DrawLegend(QPainter& painter) const;

  const FileCheck& check_;
  QSize size_;
  PlotFrame frame_;
  std::vector<Dot> dots_;
  std::size_t unplaced_ = 0;
};

}  // namespace vemrak
