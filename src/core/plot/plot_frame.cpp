/*
 * Builds value ranges and tick positions for charts and maps data values into a Qt rectangle with
 * the vertical axis pointing up. RangeOf and Padded produce the ranges a PlotFrame is made from;
 * EqualScale widens one of them so both directions share one scale.
 */
#include "core/plot/plot_frame.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vemrak {

ValueRange RangeOf(const std::vector<double>& values) {
  if (values.empty()) return {};
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  // All values equal, say 3.0, give 2..4, so Span is never 0 when Map divides by it.
  if (*low == *high) return {*low - 1.0, *high + 1.0};
  return {*low, *high};
}

ValueRange Padded(const ValueRange& range, double share) {
  const double extra = range.Span() * share;
  return {range.low - extra, range.high + extra};
}

std::vector<double> NiceTicks(const ValueRange& range, int wanted) {
  const double rough = range.Span() / std::max(wanted, 1);
  // The largest power of ten not above rough: a span of 73 with 5 wanted gives rough 14.6, power
  // 10, and the loop below settles on step 20.
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power;
  for (const double factor : std::array{1.0, 2.0, 5.0, 10.0}) {
    step = factor * power;
    if (step >= rough) break;
  }
  std::vector<double> ticks;
  // Starts at the first multiple of step at or above low; the tiny tolerance keeps a tick that
  // lands on high despite rounding. Range 0..73 with step 20 gives 0, 20, 40, 60.
  for (double tick = std::ceil(range.low / step) * step; tick <= range.high + step * 1e-9;
       tick += step)
    ticks.push_back(std::abs(tick) < step * 1e-9 ? 0.0 : tick);
  return ticks;
}

PlotFrame::PlotFrame(const QRectF& area, const ValueRange& horizontal, const ValueRange& vertical)
    : area_(area), horizontal_(horizontal), vertical_(vertical) {}

PlotFrame PlotFrame::EqualScale(const QRectF& area, const ValueRange& horizontal,
                                const ValueRange& vertical) {
  // Area 400 by 200 with both spans 10: scale is min(40, 20) = 20, so the horizontal range is
  // widened by 5 at each end to span 20 and the vertical one stays.
  const double scale = std::min(area.width() / horizontal.Span(), area.height() / vertical.Span());
  const double extraH = (area.width() / scale - horizontal.Span()) / 2.0;
  const double extraV = (area.height() / scale - vertical.Span()) / 2.0;
  return PlotFrame(area, {horizontal.low - extraH, horizontal.high + extraH},
                   {vertical.low - extraV, vertical.high + extraV});
}

QPointF PlotFrame::Map(double h, double v) const {
  // Subtracted from the bottom so that larger vertical values sit higher on screen.
  return {area_.left() + (h - horizontal_.low) / horizontal_.Span() * area_.width(),
          area_.bottom() - (v - vertical_.low) / vertical_.Span() * area_.height()};
}

}  // namespace vemrak
