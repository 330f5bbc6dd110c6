#include "core/survey/electrode_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemrak::survey {
namespace {

// Terms this small against the largest one are rounding: the factor is infinite.
constexpr double kCancelled = 1e-12;

}  // namespace

double Distance(const Position& from, const Position& to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double dz = to.z - from.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ElectrodePositions::Set(int electrode, const Position& position) {
  if (electrode <= kRemote || electrode > kHighestElectrode) return;
  auto& slot = positions_[static_cast<std::size_t>(electrode)];
  if (!slot) ++count_;
  slot = position;
}

std::optional<Position> ElectrodePositions::Of(int electrode) const {
  const Position* position = Find(electrode);
  return position == nullptr ? std::nullopt : std::optional(*position);
}

const Position* ElectrodePositions::Find(int electrode) const {
  if (electrode <= kRemote || electrode > kHighestElectrode) return nullptr;
  const auto& slot = positions_[static_cast<std::size_t>(electrode)];
  return slot ? &*slot : nullptr;
}

std::optional<double> GeometricFactor(const Quadripole& row, const ElectrodePositions& positions) {
  std::array<const Position*, 4> at{};
  const auto electrodes = row.Electrodes();
  for (std::size_t i = 0; i < at.size(); ++i) {
    at[i] = positions.Find(electrodes[i]);
    if (at[i] == nullptr && !IsRemote(electrodes[i])) return std::nullopt;
  }
  // 1/r for a current and a potential electrode, 0 when either is remote.
  bool coincident = false;
  const auto inverse = [&](std::size_t current, std::size_t potential) {
    if (at[current] == nullptr || at[potential] == nullptr) return 0.0;
    const double r = Distance(*at[current], *at[potential]);
    if (r < kSamePositionDistance) coincident = true;
    return coincident ? 0.0 : 1.0 / r;
  };
  const double am = inverse(0, 2);
  const double an = inverse(0, 3);
  const double bm = inverse(1, 2);
  const double bn = inverse(1, 3);
  if (coincident) return std::nullopt;
  const double sum = am - an - bm + bn;
  const double largest = std::max({am, an, bm, bn});
  if (std::fabs(sum) <= kCancelled * largest || largest == 0.0) return std::nullopt;
  return 2.0 * std::numbers::pi / sum;
}

}  // namespace vemrak::survey
