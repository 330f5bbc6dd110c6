/*
 * Tests UnpackScreenFrame and ScreenGeometryFits. The frame holds bands of 8 rows: byte band *
 * width + x is column x of that band, and bit n is row 8 * band + n. Rows in a last, partial band
 * get no data. The cases expect a geometry to fit when width * height is at most 8192 and width *
 * (height / 8) frame bytes is at most 1024; a side of 65535 fails even when the other side is 0.
 */
#include "core/screen/screen_frame.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace vemrak {
namespace {

struct FrameByte {
  std::size_t index;
  std::uint8_t value;
};

struct UnpackCase {
  const char* name;
  std::uint16_t width;
  std::uint16_t height;
  std::vector<FrameByte> frameBytes;
  std::vector<std::pair<int, int>> setPixels;  // (x, y)
};

class UnpackTest : public ::testing::TestWithParam<UnpackCase> {};

TEST_P(UnpackTest, SetsExactlyTheExpectedPixels) {
  const UnpackCase& c = GetParam();
  ScreenFrame frame{};
  for (const FrameByte& b : c.frameBytes)
    frame[b.index] = b.value;

  ScreenPixels expected{};
  for (const auto& [x, y] : c.setPixels)
    expected[static_cast<std::size_t>(y * c.width + x)] = 1;

  EXPECT_EQ(UnpackScreenFrame(frame, c.width, c.height), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Bits, UnpackTest,
    ::testing::Values(
        UnpackCase{"AllZero", 128, 64, {}, {}},
        UnpackCase{"Bit0OfByte0IsTopLeft", 128, 64, {{0, 0x01}}, {{0, 0}}},
        UnpackCase{"Bit7OfByte0IsRow7", 128, 64, {{0, 0x80}}, {{0, 7}}},
        UnpackCase{"ByteWStartsBand1", 128, 64, {{128, 0x01}}, {{0, 8}}},
        UnpackCase{"LastByteIsBottomRight", 128, 64, {{1023, 0x80}}, {{127, 63}}},
        UnpackCase{
            "NarrowScreenUsesItsOwnWidth", 10, 16, {{5, 0x04}, {13, 0x80}}, {{5, 2}, {3, 15}}},
        UnpackCase{"SeveralBitsOfOneColumn", 128, 64, {{2, 0x81}}, {{2, 0}, {2, 7}}},
        UnpackCase{"PartialBandGetsNoData", 128, 60, {{7 * 128, 0xFF}, {6 * 128, 0x80}}, {{0, 55}}},
        UnpackCase{"HeightBelowOneBandGetsNoData", 128, 7, {{0, 0xFF}}, {}},
        UnpackCase{"ZeroWidth", 0, 64, {{0, 0xFF}}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnpackScreenFrame, PartialBandRowsStayClearUnderAFullFrame) {
  ScreenFrame frame;
  frame.fill(0xFF);
  // Even with every frame bit set, rows 56 to 59 of the partial band stay clear.
  const ScreenPixels pixels = UnpackScreenFrame(frame, 128, 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 128; ++x) {
      EXPECT_EQ(pixels[static_cast<std::size_t>(y * 128 + x)], y < 56 ? 1 : 0)
          << "x " << x << " y " << y;
    }
  }
}

struct GeometryCase {
  std::uint16_t width;
  std::uint16_t height;
  bool fits;
};

class GeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(GeometryTest, FitsOnlyWithinTheFrameAndThePixelArray) {
  const GeometryCase& c = GetParam();
  EXPECT_EQ(ScreenGeometryFits(c.width, c.height), c.fits) << c.width << " x " << c.height;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, GeometryTest,
    ::testing::Values(GeometryCase{128, 64, true},  // fills both exactly
                      GeometryCase{0, 0, true}, GeometryCase{128, 60, true},
                      GeometryCase{8192, 1, true}, GeometryCase{1, 8192, true},
                      GeometryCase{8193, 1, false},  // W*H just above 8192
                      GeometryCase{1, 8193, false}, GeometryCase{64, 129, false},
                      GeometryCase{129, 64, false},  // frame 1032 bytes
                      GeometryCase{1025, 8, false},  // frame 1025 bytes
                      GeometryCase{0, 8192, true}, GeometryCase{8192, 0, true},
                      GeometryCase{0, 65535, false}, GeometryCase{65535, 0, false},
                      GeometryCase{65535, 65535, false}, GeometryCase{4096, 65535, false}));

TEST(UnpackScreenFrame, RefusesAGeometryBeyondTheLimitsNamingIt) {
  ScreenFrame frame{};
  try {
    // The error message must name the geometry and both limits, 8192 and 1024.
    UnpackScreenFrame(frame, 65535, 65535);
    FAIL() << "no error";
  } catch (const ScreenGeometryError& error) {
    const std::string message = error.Message();
    EXPECT_NE(message.find("65535 x 65535"), std::string::npos) << message;
    EXPECT_NE(message.find("8192"), std::string::npos) << message;
    EXPECT_NE(message.find("1024"), std::string::npos) << message;
  }
}

}  // namespace
}  // namespace vemrak
