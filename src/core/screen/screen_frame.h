// The instrument's screen frame: bands of eight pixel rows, one byte per column, bit 0 on top.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/link/loader_commands.h"
#include "platform/rtl/errors.h"

namespace vemrak {

// One byte per screen pixel, 0 clear and 1 set, row by row (index y * width + x).
inline constexpr std::size_t kScreenPixelCount = 8192;
using ScreenPixels = std::array<std::uint8_t, kScreenPixelCount>;
using ScreenFrame = std::array<std::uint8_t, kScreenFrameBytes>;

inline constexpr int kBandRows = 8;

// A reported screen that the frame or the pixel array cannot hold.
class ScreenGeometryError : public rtl::Exception {
  using Exception::Exception;
};

// True when width * height fits the pixel array, width * (height div 8) fits the frame, and neither
// side is longer than the pixel array (which only a zero-sized other side would otherwise allow).
bool ScreenGeometryFits(std::uint16_t width, std::uint16_t height);

// Throws ScreenGeometryError, naming the geometry and the limits, when it does not fit.
void CheckScreenGeometry(std::uint16_t width, std::uint16_t height);

// Unpacks the whole bands of the frame. Rows below the last whole band stay clear. Throws
// ScreenGeometryError for a geometry that does not fit, before touching any byte.
ScreenPixels UnpackScreenFrame(std::span<const std::uint8_t, kScreenFrameBytes> frame,
                               std::uint16_t width, std::uint16_t height);

}  // namespace vemrak
