/*
 * Runs CaptureScreen on port 3 against a fake backend that answers with queued byte strings, then
 * checks the requests written, the port's open and close calls, and colours sampled from the
 * picture. A full capture writes a greeting, a session request whose reply is a key, and two more
 * requests each carrying that key. When the port or greeting fails there is no picture. Errors
 * thrown once the port is open still close it, and a port the link already holds is left alone.
 */
#include "core/screen/screen_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "core/screen/picture_probe.h"
#include "core/screen/screen_frame.h"
#include "core/screen/screen_render.h"
#include "platform/ft_backend.h"
#include "support/fake_backend.h"

namespace vemrak {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes kGreeting{0x4C, 0xA6, 0xB2, 0x12, 0x47};
const Bytes kGreetingAnswer{0x4C, 0x59, 0xB2, 0xED, 0x47};
const Bytes kKey{0x91, 0x00, 0xFE, 0x37};

// A zero byte, then width and height, each low byte first.
Bytes ScreenHeader(std::uint16_t width, std::uint16_t height) {
  return {0x00, static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8)};
}

class CaptureScreenTest : public ::testing::Test {
 protected:
  // A loader that greets, hands out kKey and reports a screen of width x height whose frame
  // carries `frame` (the rest of the 1024 bytes never arrives), then acknowledges the close.
  void ScriptLoader(std::uint16_t width, std::uint16_t height, const Bytes& frame) {
    backend_.Reply(kGreetingAnswer);
    backend_.Reply(kKey);
    // The header is followed by the frame bytes in the scripted replies.
    backend_.Reply(ScreenHeader(width, height));
    backend_.Reply(frame);
  }

  std::optional<QImage> Capture() { return CaptureScreen(link_, commands_, 3); }

  long Closes() const {
    return std::count_if(backend_.calls.begin(), backend_.calls.end(),
                         [](const auto& call) { return call.name == "Close"; });
  }

  testing::FakeBackend backend_;
  ft::ScopedBackend scoped_{backend_};
  DeviceLink link_;
  LoaderCommands commands_{link_};
};

TEST_F(CaptureScreenTest, GreetsOpensReadsAndClosesInOrder) {
  Bytes frame(kScreenFrameBytes, 0x00);
  frame[0] = 0x01;
  ScriptLoader(128, 64, frame);
  // Answers the final keyed request that ends the session.
  backend_.Reply({0x01});

  const std::optional<QImage> picture = Capture();

  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(backend_.calls[0].name, "Open");
  EXPECT_EQ(backend_.calls[0].args[0], 3U);
  EXPECT_EQ(backend_.calls[1].args[0], 1'000'000U);
  const std::vector<Bytes> expected{kGreeting,
                                    {0xAA, 0xAF, 0x11, 0xDD, 0x00},
                                    {0x05, 0x91, 0x00, 0xFE, 0x37},
                                    {0x02, 0x91, 0x00, 0xFE, 0x37}};
  EXPECT_EQ(backend_.Writes(), expected);
  EXPECT_EQ(Closes(), 1);
  // Every scripted reply must have been consumed.
  EXPECT_TRUE(backend_.rx.empty());
  // The samples imply 10 picture pixels per dot and a 70-pixel margin: 128 * 10 + 2 * 70 = 1420
  // and 64 * 10 + 2 * 70 = 780.
  EXPECT_EQ(picture->size(), QSize(1420, 780));
  EXPECT_EQ(RgbAt(*picture, 70, 70), kSetDotColour);
  EXPECT_EQ(RgbAt(*picture, 80, 70), kClearDotColour);
}

TEST_F(CaptureScreenTest, FrameBytesThatNeverArriveShowClear) {
  ScriptLoader(128, 64, {0xFF});
  const std::optional<QImage> picture = Capture();
  ASSERT_TRUE(picture.has_value());
  // Byte 0 = 0xFF sets column 0 in rows 0 to 7, so (0, 7) is set.
  EXPECT_EQ(RgbAt(*picture, 70, 140), kSetDotColour);      // (0, 7) from the one byte
  EXPECT_EQ(RgbAt(*picture, 80, 70), kClearDotColour);     // (1, 0) never arrived
  EXPECT_EQ(RgbAt(*picture, 1340, 700), kClearDotColour);  // (127, 63)
}

TEST_F(CaptureScreenTest, PortThatCannotBeOpenedEndsWithNothing) {
  // The open fails, so nothing is written and nothing is closed.
  backend_.openStatus[3] = FT_DEVICE_NOT_FOUND;
  EXPECT_FALSE(Capture().has_value());
  EXPECT_TRUE(backend_.Writes().empty());
  EXPECT_EQ(Closes(), 0);
}

TEST_F(CaptureScreenTest, SilentLoaderGetsNoSessionAndThePortIsClosed) {
  // No replies are scripted, so only the greeting goes out before the port closes.
  EXPECT_FALSE(Capture().has_value());
  EXPECT_EQ(backend_.Writes(), std::vector<Bytes>{kGreeting});
  EXPECT_EQ(Closes(), 1);
  EXPECT_FALSE(link_.PortOpen());
}

TEST_F(CaptureScreenTest, PortAlreadyHeldIsLeftAlone) {
  // The link holds the port first, so the capture gets nothing and must not close the port.
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_FALSE(Capture().has_value());
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_EQ(Closes(), 0);
}

TEST_F(CaptureScreenTest, GeometryBeyondTheLimitsIsRefusedAfterTheSessionAndPortClose) {
  ScriptLoader(65535, 65535, Bytes(kScreenFrameBytes, 0xFF));
  // The capture throws only after the session-ending request (the fourth write) and the port
  // close.
  EXPECT_THROW(Capture(), ScreenGeometryError);
  ASSERT_EQ(backend_.Writes().size(), 4U);
  EXPECT_EQ(backend_.Writes().back()[0], 0x02);
  EXPECT_EQ(Closes(), 1);
  EXPECT_FALSE(link_.PortOpen());
}

TEST_F(CaptureScreenTest, PortIsClosedWhenTheExchangeThrows) {
  ScriptLoader(128, 64, {});
  // Throws on the keyed request that starts with 0x05, so the failure comes mid-exchange.
  backend_.onWrite = [](testing::FakeBackend&, std::span<const std::uint8_t> request) {
    if (request[0] == 0x05) throw std::runtime_error("link broken");
  };
  EXPECT_THROW(Capture(), std::runtime_error);
  EXPECT_EQ(Closes(), 1);
  EXPECT_FALSE(link_.PortOpen());
}

}  // namespace
}  // namespace vemrak
