/*
 * Keeps electrode positions in a fixed table indexed by electrode number, and works out the
 * geometric factor and pseudosection point of a four-electrode row. Both go through RowPositions.
 * It gives each electrode's stored position, or null for a remote one, and refuses the whole row
 * when an electrode that is not remote has no position.
 */
#include "core/survey/electrode_geometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vemrak::survey {
namespace {

// Terms this small against the largest one are rounding: the factor is infinite.
constexpr double kCancelled = 1e-12;

// Where each of the row's electrodes stands, null for a remote one; nothing when an electrode that
// is not remote has no position.
std::optional<std::array<const Position*, 4>> RowPositions(const Quadripole& row,
                                                           const ElectrodePositions& positions) {
  std::array<const Position*, 4> at{};
  const auto electrodes = row.Electrodes();
  for (std::size_t i = 0; i < at.size(); ++i) {
    at[i] = positions.Find(electrodes[i]);
    if (at[i] == nullptr && !IsRemote(electrodes[i])) return std::nullopt;
  }
  return at;
}

}  // namespace

double Distance(const Position& from, const Position& to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double dz = to.z - from.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void ElectrodePositions::Set(int electrode, const Position& position) {
  // Numbers at or below kRemote or above kHighestElectrode are ignored. count_ only rises on a
  // first set, so setting an electrode again leaves Empty() unchanged.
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
  const auto found = RowPositions(row, positions);
  if (!found) return std::nullopt;
  const std::array<const Position*, 4>& at = *found;
  // 1/r for a current and a potential electrode, 0 when either is remote.
  bool coincident = false;
  const auto inverse = [&](std::size_t current, std::size_t potential) {
    if (at[current] == nullptr || at[potential] == nullptr) return 0.0;
    const double r = Distance(*at[current], *at[potential]);
    // coincident stays set, so every later term reads 0, and the row is refused once all four are
    // computed.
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
  // Wenner at x = 0, 1, 2, 3 gives 1 - 1/2 - 1/2 + 1 = 1, so K = 2π. M and N on the perpendicular
  // bisector of AB, such as A (0,0), B (2,0), M (1,1), N (1,3), cancel to 0. A row whose terms are
  // all 0 is refused through largest.
  if (std::fabs(sum) <= kCancelled * largest || largest == 0.0) return std::nullopt;
  return 2.0 * std::numbers::pi / sum;
}

std::optional<PseudosectionPoint> PseudosectionPointOf(const Quadripole& row,
                                                       const ElectrodePositions& positions) {
  const auto found = RowPositions(row, positions);
  if (!found) return std::nullopt;
  const std::array<const Position*, 4>& at = *found;
  // Only x is used, so y and z never move the point along the section.
  const auto centre = [](const Position* first, const Position* second) -> std::optional<double> {
    if (first == nullptr && second == nullptr) return std::nullopt;
    if (first == nullptr) return second->x;
    if (second == nullptr) return first->x;
    return (first->x + second->x) / 2.0;
  };
  const auto current = centre(at[0], at[1]);
  const auto potential = centre(at[2], at[3]);
  if (!current || !potential) return std::nullopt;
  double largest = 0.0;
  for (std::size_t i = 0; i < at.size(); ++i)
    for (std::size_t j = i + 1; j < at.size(); ++j)
      if (at[i] != nullptr && at[j] != nullptr)
        largest = std::max(largest, Distance(*at[i], *at[j]));
  // Wenner a = 1 at x = 0..3 gives x = (1.5 + 1.5) / 2 = 1.5 and depth 3 / 4 = 0.75.
  return PseudosectionPoint{(*current + *potential) / 2.0, largest / 4.0};
}

}  // namespace vemrak::survey
