// The offline test pattern: a random 128 x 64 frame drawn small, 3 x 3 picture pixels per dot.
#pragma once

#include <QImage>
#include <span>

#include "core/screen/screen_frame.h"
#include "core/screen/screen_picture.h"

namespace vemrak {

inline constexpr int kPatternScreenWidth = 128;
inline constexpr int kPatternScreenHeight = 64;
inline constexpr int kPatternCellSize = 3;
inline constexpr int kPatternDotSize = 2;

inline constexpr Rgb kPatternBackground{255, 255, 255};
inline constexpr Rgb kPatternSetColour{0, 0, 0};
inline constexpr Rgb kPatternClearColour{207, 255, 207};
inline constexpr Rgb kPatternSeparatorColour{207, 255, 207};

// 1024 fresh draws of rtl::Random(255), in frame order; so no byte is ever 255.
ScreenFrame RandomTestFrame();

// The 384 x 192 picture of a 128 x 64 frame: a 2 x 2 dot per pixel, a separator column right of
// it through the whole cell, and the cell's bottom row left white.
QImage RenderTestPattern(std::span<const std::uint8_t, kScreenFrameBytes> frame);

}  // namespace vemrak
