// One chart area of a picture: the data ranges it shows and where a value lands in it.
#pragma once

#include <QPointF>
#include <QRectF>
#include <vector>

namespace vemrak {

// A closed range of values, widened when it is a single value so that it can be drawn.
struct ValueRange {
  double low = 0.0;
  double high = 1.0;
  double Span() const { return high - low; }
};

// The range of `values`, or 0..1 when there are none; a single value v gives v-1..v+1.
ValueRange RangeOf(const std::vector<double>& values);

// The range widened by `share` of its span at each end, so that nothing lies on a frame's edge.
ValueRange Padded(const ValueRange& range, double share);

// Ticks at 1, 2 or 5 times a power of ten, about `wanted` of them, within `range`.
std::vector<double> NiceTicks(const ValueRange& range, int wanted);

// Maps values into `area`: the low end of the horizontal range at its left, the low end of the
// vertical range at its bottom.
class PlotFrame {
 public:
  PlotFrame() = default;
  PlotFrame(const QRectF& area, const ValueRange& horizontal, const ValueRange& vertical);

  // The same map with one scale for both directions: the range that needs more room fills the
  // area, the other is centred.
  static PlotFrame EqualScale(const QRectF& area, const ValueRange& horizontal,
                              const ValueRange& vertical);

  QPointF Map(double h, double v) const;
  const QRectF& Area() const { return area_; }
  const ValueRange& Horizontal() const { return horizontal_; }
  const ValueRange& Vertical() const { return vertical_; }

 private:
  QRectF area_;
  ValueRange horizontal_;
  ValueRange vertical_;
};

}  // namespace vemrak
