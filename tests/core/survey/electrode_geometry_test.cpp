#include "core/survey/electrode_geometry.h"

#include <numbers>

#include <gtest/gtest.h>

namespace vemrak::survey {
namespace {

constexpr double kPi = std::numbers::pi;

// Electrodes 1..12 on a line, 2 m apart, on a slope (the factor uses distances in 3D).
ElectrodePositions Line() {
  ElectrodePositions positions;
  for (int k = 1; k <= 12; ++k)
    positions.Set(k, {1.6 * (k - 1), 0.0, 1.2 * (k - 1)});
  return positions;
}

// The textbook factors of the arrays, with a the dipole length in metres (here 2 m per step).
TEST(GeometricFactor, IsTheTextbookFactorOfEachArray) {
  struct Case {
    Quadripole row;
    double k;
  };
  const double a = 2.0;
  const Case cases[] = {
      {{1, 4, 2, 3}, 2 * kPi * a},           // Wenner
      {{1, 6, 3, 4}, kPi * 2 * 3 * a},       // Schlumberger n=2: πn(n+1)a
      {{1, 2, 3, 4}, -kPi * 1 * 2 * 3 * a},  // dipole-dipole n=1: πn(n+1)(n+2)a
      {{1, 2, 5, 6}, -kPi * 3 * 4 * 5 * a},  // n=3
      {{1, 0, 3, 4}, 2 * kPi * 2 * 3 * a},   // pole-dipole n=2: 2πn(n+1)a
      {{1, 0, 4, 0}, 2 * kPi * 3 * a},       // pole-pole
  };
  const ElectrodePositions positions = Line();
  for (const Case& c : cases) {
    const auto k = GeometricFactor(c.row, positions);
    ASSERT_TRUE(k.has_value());
    EXPECT_NEAR(*k, c.k, 1e-9 * std::abs(c.k));
  }
}

TEST(GeometricFactor, IsInfiniteOrUnknownWhenItCannotBeHad) {
  ElectrodePositions positions = Line();
  positions.Set(12, {1.6 * 2, 0.0, 1.2 * 2});               // at electrode 3's position
  EXPECT_FALSE(GeometricFactor({1, 2, 3, 12}, positions));  // M and N at one position
  EXPECT_FALSE(GeometricFactor({1, 3, 2, 20}, positions));  // electrode 20 has no position
  // M and N on the perpendicular bisector of A and B: the terms cancel.
  positions.Set(10, {1.6, 3.0, 1.2});
  positions.Set(11, {1.6, 7.0, 1.2});
  EXPECT_FALSE(GeometricFactor({1, 3, 10, 11}, positions));
  EXPECT_FALSE(positions.Of(0));
  EXPECT_FALSE(positions.Of(256));
}

}  // namespace
}  // namespace vemrak::survey
