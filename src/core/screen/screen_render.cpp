/*
 * Turns a screen reply into an enlarged picture. The frame is unpacked and checked first. A
 * picture with margins is allocated next, and each screen pixel is painted as a dot at the start
 * of its cell.
 */
#include "core/screen/screen_render.h"

#include "core/screen/screen_frame.h"

namespace vemrak {
namespace {

int PictureSide(int screenSide) {
  // Width 128 gives 10 * 128 + 2 * 70 = 1420 picture pixels.
  return kCellSize * screenSide + 2 * kPictureMargin;
}

int DotStart(int screenCoordinate) {
  // Pixel 0 starts at 70 and pixel 3 at 100; each dot stops one short of the next cell, which
  // leaves a line of ground between dots.
  return kPictureMargin + kCellSize * screenCoordinate;
}

}  // namespace

QImage RenderScreen(const ScreenReply& reply) {
  const int width = reply.width;
  const int height = reply.height;
  // Unpacking checks the geometry, so a refused reply never allocates its picture.
  const ScreenPixels pixels = UnpackScreenFrame(reply.frame, reply.width, reply.height);
  QImage picture = NewPicture(PictureSide(width), PictureSide(height), kGroundColour);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool set = pixels[static_cast<std::size_t>(y * width + x)] != 0;
      FillBlock(picture, DotStart(x), DotStart(y), kDotSize, kDotSize,
                set ? kSetDotColour : kClearDotColour);
    }
  }
  return picture;
}

}  // namespace vemrak
