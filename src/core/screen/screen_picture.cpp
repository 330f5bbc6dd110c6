/*
 * Allocates 24-bit pictures filled with one colour and paints rectangles straight into their scan
 * lines. FillBlock checks no bounds, so its callers keep every block inside the picture.
 */
#include "core/screen/screen_picture.h"

#include "platform/rtl/errors.h"

namespace vemrak {

QImage NewPicture(int width, int height, Rgb ground) {
  QImage picture(width, height, QImage::Format_RGB888);
  // A null image with a positive size means the allocation failed. A zero or negative size gives a
  // null image without throwing.
  if (picture.isNull() && width > 0 && height > 0) throw rtl::Exception("Out of memory");
  picture.fill(QColor(ground.red, ground.green, ground.blue));
  return picture;
}

void FillBlock(QImage& picture, int left, int top, int width, int height, Rgb colour) {
  for (int row = top; row < top + height; ++row) {
    // Format_RGB888 keeps red, green, blue in that order in memory.
    std::uint8_t* pixel = picture.scanLine(row) + 3 * left;
    for (int column = 0; column < width; ++column) {
      *pixel++ = colour.red;
      *pixel++ = colour.green;
      *pixel++ = colour.blue;
    }
  }
}

}  // namespace vemrak
