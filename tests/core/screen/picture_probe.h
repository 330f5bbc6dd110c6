// Reading colours back from pictures in the screen tests.
#pragma once

#include <QColor>
#include <QImage>
#include <ostream>

#include "core/screen/screen_picture.h"

namespace vemrak {

// Reads the pixel's colour and keeps red, green and blue, dropping alpha.
inline Rgb RgbAt(const QImage& picture, int x, int y) {
  const QColor colour = picture.pixelColor(x, y);
  return {static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
          static_cast<std::uint8_t>(colour.blue())};
}

// Lets gtest print an Rgb mismatch as three numbers rather than raw bytes.
inline void PrintTo(const Rgb& colour, std::ostream* out) {
  *out << "(" << int{colour.red} << ", " << int{colour.green} << ", " << int{colour.blue} << ")";
}

}  // namespace vemrak
