// One measurement of a survey: current into electrodes A and B, voltage between M and N.
#pragma once

#include <array>
#include <cstdint>

namespace vemrak::survey {

// The electrode number that stands for the remote electrode ("at infinity", pole arrays).
inline constexpr int kRemote = 0;
inline constexpr int kHighestElectrode = 255;

struct Quadripole {
  int a = 0;
  int b = 0;
  int m = 0;
  int n = 0;

  std::array<int, 4> Electrodes() const { return {a, b, m, n}; }
  // The same measurement with current and potential dipoles exchanged.
  Quadripole Reciprocal() const { return {m, n, a, b}; }
  bool operator==(const Quadripole&) const = default;
};

inline bool IsRemote(int electrode) {
  return electrode == kRemote;
}

// The same for rows that are one measurement whatever the polarity of either dipole (A and B
// swapped, or M and N), for electrodes 0..255.
inline std::uint32_t MeasurementKey(const Quadripole& row) {
  const auto pair = [](int first, int second) {
    const auto low = static_cast<std::uint32_t>(first < second ? first : second);
    const auto high = static_cast<std::uint32_t>(first < second ? second : first);
    return low << 8 | high;
  };
  return pair(row.a, row.b) << 16 | pair(row.m, row.n);
}

}  // namespace vemrak::survey
