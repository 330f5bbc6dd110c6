// Where the electrodes of a survey stand, and what follows for a measurement: distances and the
// geometric factor of electrodes on the surface of a half-space.
#pragma once

#include <array>
#include <optional>

#include "core/survey/quadripole.h"

namespace vemrak::survey {

struct Position {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

// Closer than this (1 mm in metres) two electrodes stand at one position.
inline constexpr double kSamePositionDistance = 0.001;

double Distance(const Position& from, const Position& to);

// Electrode k's position, for k from 1 to 255; the remote electrode has none.
class ElectrodePositions {
 public:
  void Set(int electrode, const Position& position);
  // Nothing for the remote electrode, a number outside 1..255, or one never set.
  std::optional<Position> Of(int electrode) const;
  // The same without a copy: null where Of gives nothing.
  const Position* Find(int electrode) const;
  bool Empty() const { return count_ == 0; }

 private:
  std::array<std::optional<Position>, kHighestElectrode + 1> positions_{};
  int count_ = 0;
};

// K = 2π / (1/AM − 1/AN − 1/BM + 1/BN), the terms with a remote electrode left out. Nothing
// when an electrode that is not remote has no position, when two of the row's electrodes stand
// at one position, or when the terms cancel (K infinite).
std::optional<double> GeometricFactor(const Quadripole& row, const ElectrodePositions& positions);

// Where a measurement stands in a pseudosection: x midway between the centre of A and B and the
// centre of M and N (a remote electrode left out of its pair), pseudo-depth a quarter of the
// largest distance between the row's electrodes. Nothing when an electrode that is not remote
// has no position, or a dipole is remote at both ends.
struct PseudosectionPoint {
  double x = 0.0;
  double depth = 0.0;
};
std::optional<PseudosectionPoint> PseudosectionPointOf(const Quadripole& row,
                                                       const ElectrodePositions& positions);

}  // namespace vemrak::survey
