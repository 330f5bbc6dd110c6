// The 24-bit pictures that the capture and the test pattern draw into.
#pragma once

#include <QImage>
#include <cstdint>

namespace vemrak {

struct Rgb {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A 24-bit picture filled with `ground`. Throws rtl::Exception when it cannot be allocated.
QImage NewPicture(int width, int height, Rgb ground);

// Paints the block of `width` x `height` pixels whose top-left corner is (left, top). The block
// must lie inside the picture.
void FillBlock(QImage& picture, int left, int top, int width, int height, Rgb colour);

}  // namespace vemrak
