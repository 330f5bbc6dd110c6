// The picture the simulated instrument shows until a test sets another: a border, the name
// "VEMRAK2" in a 5 x 7 font drawn twice the size, and a small graph, so that a captured screen
// is recognisable at a glance and a wrong unpacking shows at once.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "sim/simulated_loader.h"

namespace vemrak::sim {

inline constexpr std::uint16_t kScreenWidth = 128;
inline constexpr std::uint16_t kScreenHeight = 64;

using Frame = std::array<std::uint8_t, kFrameBytes>;

// Frame packing: bands of 8 rows, byte p * width + x, bit b is row 8p + b, a set bit is dark.
// Pixels whose byte falls outside the frame are ignored on writing and read as clear.
void SetFramePixel(std::span<std::uint8_t> frame, int width, int x, int y);
bool FramePixel(std::span<const std::uint8_t> frame, int width, int x, int y);

Frame DefaultScreenFrame();

}  // namespace vemrak::sim
