/*
 * Draws the default picture into a packed monochrome frame and provides the pixel accessors for
 * that packing. Every drawing step goes through SetFramePixel, which drops pixels outside the
 * frame, so the layout constants need no bounds checks of their own. The name comes from a font
 * that holds just its seven letters. It is scaled twice and centred horizontally, and the graph
 * below it is a pair of axes with a sine curve.
 */
#include "sim/default_screen.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string_view>

namespace vemrak::sim {
namespace {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
constexpr int kTextScale = 2;
constexpr int kGlyphGap = 2;
constexpr int kTextTop = 5;
constexpr std::string_view kName = "VEMRAK2";

constexpr int kAxisLeft = 8;
constexpr int kAxisRight = 119;
constexpr int kAxisTop = 24;
constexpr int kAxisBottom = 57;
constexpr int kCurveMiddle = 41;
constexpr double kCurveAmplitude = 13.0;
constexpr double kCurvePeriod = 55.0;

struct Glyph {
  char letter;
  std::array<std::string_view, kGlyphHeight> rows;
};

// Only the letters of the name; 'X' marks a dark pixel.
constexpr std::array<Glyph, 7> kFont{{
    {'V', {"X...X", "X...X", "X...X", "X...X", "X...X", ".X.X.", "..X.."}},
    {'E', {"XXXXX", "X....", "X....", "XXXX.", "X....", "X....", "XXXXX"}},
    {'M', {"X...X", "XX.XX", "X.X.X", "X.X.X", "X...X", "X...X", "X...X"}},
    {'R', {"XXXX.", "X...X", "X...X", "XXXX.", "X.X..", "X..X.", "X...X"}},
    {'A', {".XXX.", "X...X", "X...X", "XXXXX", "X...X", "X...X", "X...X"}},
    {'K', {"X...X", "X..X.", "X.X..", "XX...", "X.X..", "X..X.", "X...X"}},
    {'2', {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "XXXXX"}},
}};

// Returns nullptr for a letter without a glyph; DrawName then leaves that cell blank but still
// advances.
const Glyph* FindGlyph(char letter) {
  const auto found = std::ranges::find(kFont, letter, &Glyph::letter);
  return found == kFont.end() ? nullptr : &*found;
}

void DrawBorder(Frame& frame) {
  for (int x = 0; x < kScreenWidth; ++x) {
    SetFramePixel(frame, kScreenWidth, x, 0);
    SetFramePixel(frame, kScreenWidth, x, kScreenHeight - 1);
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    SetFramePixel(frame, kScreenWidth, 0, y);
    SetFramePixel(frame, kScreenWidth, kScreenWidth - 1, y);
  }
}

// Each 'X' becomes a kTextScale by kTextScale block, so a glyph covers 10 x 14 pixels.
void DrawGlyph(Frame& frame, const Glyph& glyph, int left, int top) {
  for (int row = 0; row < kGlyphHeight; ++row) {
    for (int column = 0; column < kGlyphWidth; ++column) {
      if (glyph.rows[row][column] != 'X') continue;
      for (int dy = 0; dy < kTextScale; ++dy) {
        for (int dx = 0; dx < kTextScale; ++dx) {
          SetFramePixel(frame, kScreenWidth, left + column * kTextScale + dx,
                        top + row * kTextScale + dy);
        }
      }
    }
  }
}

void DrawName(Frame& frame) {
  // The advance is 5*2+2 = 12 pixels. With its last gap dropped, the text is 7*12-2 = 82 wide, so
  // it starts at (128-82)/2 = 23.
  constexpr int kAdvance = kGlyphWidth * kTextScale + kGlyphGap;
  constexpr int kTextWidth = static_cast<int>(kName.size()) * kAdvance - kGlyphGap;
  int left = (kScreenWidth - kTextWidth) / 2;
  for (char letter : kName) {
    if (const Glyph* glyph = FindGlyph(letter)) DrawGlyph(frame, *glyph, left, kTextTop);
    left += kAdvance;
  }
}

int CurveRow(int x) {
  // Phase is 0 at the first column right of the axis, so the curve starts on kCurveMiddle; columns
  // 9 to 119 hold just over two 55-column periods.
  const double phase = 2.0 * std::numbers::pi * (x - kAxisLeft - 1) / kCurvePeriod;
  // Subtracted because rows grow downward; the curve spans rows 28 to 54, inside the axes' 24 to
  // 57.
  return kCurveMiddle - static_cast<int>(std::lround(kCurveAmplitude * std::sin(phase)));
}

// Neighbouring points are joined by a vertical run so that the curve has no gaps.
void DrawGraph(Frame& frame) {
  for (int x = kAxisLeft; x <= kAxisRight; ++x)
    SetFramePixel(frame, kScreenWidth, x, kAxisBottom);
  for (int y = kAxisTop; y <= kAxisBottom; ++y)
    SetFramePixel(frame, kScreenWidth, kAxisLeft, y);
  // Seeding previous with the first point makes that column's run a single pixel.
  int previous = CurveRow(kAxisLeft + 1);
  for (int x = kAxisLeft + 1; x <= kAxisRight; ++x) {
    const int row = CurveRow(x);
    for (int y = std::min(row, previous); y <= std::max(row, previous); ++y) {
      SetFramePixel(frame, kScreenWidth, x, y);
    }
    previous = row;
  }
}

// Example: pixel (3, 10) lies in band 1, so byte 128 + 3 = 131 with width 128, bit 10 % 8 = 2.
std::size_t PixelByte(int width, int x, int y) {
  return static_cast<std::size_t>(y / 8) * static_cast<std::size_t>(width) +
         static_cast<std::size_t>(x);
}

// y has no upper check of its own: a row counts as inside while its byte index stays below
// frameSize.
bool Inside(std::size_t frameSize, int width, int x, int y) {
  return x >= 0 && y >= 0 && x < width && PixelByte(width, x, y) < frameSize;
}

}  // namespace

void SetFramePixel(std::span<std::uint8_t> frame, int width, int x, int y) {
  if (!Inside(frame.size(), width, x, y)) return;
  frame[PixelByte(width, x, y)] |= static_cast<std::uint8_t>(1u << (y % 8));
}

bool FramePixel(std::span<const std::uint8_t> frame, int width, int x, int y) {
  if (!Inside(frame.size(), width, x, y)) return false;
  return (frame[PixelByte(width, x, y)] >> (y % 8) & 1u) != 0;
}

Frame DefaultScreenFrame() {
  Frame frame{};
  DrawBorder(frame);
  DrawName(frame);
  DrawGraph(frame);
  return frame;
}

}  // namespace vemrak::sim
