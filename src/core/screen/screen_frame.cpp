/*
 * Checks a reported screen size against the fixed pixel array and frame, then turns the banded
 * frame into one byte per pixel. UnpackScreenFrame calls CheckScreenGeometry first, and that
 * throws with the limits spelled out whenever ScreenGeometryFits refuses, so the loops below only
 * index sizes that fit both arrays.
 */
#include "core/screen/screen_frame.h"

namespace vemrak {

bool ScreenGeometryFits(std::uint16_t width, std::uint16_t height) {
  // Products in 64 bits: two 16-bit sides overflow an int.
  const std::uint64_t w = width;
  const std::uint64_t h = height;
  return w <= kScreenPixelCount && h <= kScreenPixelCount && w * h <= kScreenPixelCount &&
         w * (h / kBandRows) <= kScreenFrameBytes;
}

void CheckScreenGeometry(std::uint16_t width, std::uint16_t height) {
  if (ScreenGeometryFits(width, height)) return;
  throw ScreenGeometryError(
      "The instrument reports a screen of " + std::to_string(width) + " x " +
      std::to_string(height) +
      " pixels, which its frame cannot hold: width x height may be at most " +
      std::to_string(kScreenPixelCount) + " pixels, width x (height div 8) at most " +
      std::to_string(kScreenFrameBytes) + " frame bytes, and neither side more than " +
      std::to_string(kScreenPixelCount) + " pixels");
}

ScreenPixels UnpackScreenFrame(std::span<const std::uint8_t, kScreenFrameBytes> frame,
                               std::uint16_t width, std::uint16_t height) {
  CheckScreenGeometry(width, height);
  ScreenPixels pixels{};
  // Height is divided down, so height 60 reads 7 bands (rows 0..55) and rows 56..59 keep the zeros
  // of the value-initialised array.
  const std::size_t bands = height / kBandRows;
  for (std::size_t band = 0; band < bands; ++band) {
    for (std::size_t x = 0; x < width; ++x) {
      // Column x of band b is byte b * width + x; with width 128, band 2 and x 5 that is byte 261,
      // and its bit 3 becomes pixel y = 19.
      const std::uint8_t column = frame[band * width + x];
      for (int bit = 0; bit < kBandRows; ++bit) {
        const std::size_t y = band * kBandRows + static_cast<std::size_t>(bit);
        pixels[y * width + x] = static_cast<std::uint8_t>((column >> bit) & 1U);
      }
    }
  }
  return pixels;
}

}  // namespace vemrak
