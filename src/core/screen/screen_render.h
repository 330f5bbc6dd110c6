// The enlarged picture of a captured screen: each screen pixel a 9 x 9 dot in a 10 x 10 cell, on a
// light-green ground with a 70-pixel margin.
#pragma once

#include <QImage>

#include "core/link/loader_commands.h"
#include "core/screen/screen_picture.h"

namespace vemrak {

inline constexpr int kCellSize = 10;
inline constexpr int kDotSize = 9;
inline constexpr int kPictureMargin = 70;

inline constexpr Rgb kGroundColour{216, 255, 216};
inline constexpr Rgb kSetDotColour{0, 0, 0};
inline constexpr Rgb kClearDotColour{200, 255, 200};

// The picture of the screen in `reply`: (10 W + 140) x (10 H + 140) pixels. Throws
// ScreenGeometryError for a geometry that the frame cannot hold.
QImage RenderScreen(const ScreenReply& reply);

}  // namespace vemrak
