#include "core/screen/screen_capture.h"

#include <gtest/gtest.h>

#include <deque>
#include <stdexcept>
#include <vector>

#include "core/screen/picture_probe.h"
#include "core/screen/screen_frame.h"
#include "core/screen/screen_render.h"
#include "platform/ft_backend.h"

namespace vemrak {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One device whose loader answers from a script: every read takes what is left of `replies`, up to
// its count, and the rest of the read stays as it was, as after a time-out.
class ScriptedBackend : public ft::Backend {
 public:
  bool openSucceeds = true;
  std::deque<std::uint8_t> replies;
  std::vector<Bytes> requests;
  int openedIndex = -1;
  std::uint32_t baudRate = 0;
  int closes = 0;
  // A read of this many bytes throws, as a link that breaks mid-reply would in a real backend.
  std::uint32_t throwOnReadOf = 0;

  void Reply(const Bytes& bytes) { replies.insert(replies.end(), bytes.begin(), bytes.end()); }

  FT_STATUS ListDevices(std::uint32_t* count) override {
    *count = 1;
    return FT_OK;
  }
  FT_STATUS Open(int index, FT_HANDLE* handle) override {
    if (!openSucceeds) return FT_DEVICE_NOT_FOUND;
    openedIndex = index;
    *handle = this;
    return FT_OK;
  }
  FT_STATUS Close(FT_HANDLE) override {
    ++closes;
    return FT_OK;
  }
  FT_STATUS SetBaudRate(FT_HANDLE, std::uint32_t baud) override {
    baudRate = baud;
    return FT_OK;
  }
  FT_STATUS SetFlowControl(FT_HANDLE, std::uint16_t, std::uint8_t, std::uint8_t) override {
    return FT_OK;
  }
  FT_STATUS SetTimeouts(FT_HANDLE, std::uint32_t, std::uint32_t) override { return FT_OK; }
  FT_STATUS Purge(FT_HANDLE, std::uint32_t) override { return FT_OK; }
  FT_STATUS Read(FT_HANDLE, std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* received) override {
    if (count == throwOnReadOf) throw std::runtime_error("link broken");
    while (*received < count && !replies.empty()) {
      buffer[(*received)++] = replies.front();
      replies.pop_front();
    }
    return FT_OK;
  }
  FT_STATUS Write(FT_HANDLE, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t* written) override {
    requests.emplace_back(buffer, buffer + count);
    *written = count;
    return FT_OK;
  }
};

const Bytes kGreeting{0x4C, 0xA6, 0xB2, 0x12, 0x47};
const Bytes kGreetingAnswer{0x4C, 0x59, 0xB2, 0xED, 0x47};
const Bytes kKey{0x91, 0x00, 0xFE, 0x37};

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
    backend_.Reply(ScreenHeader(width, height));
    backend_.Reply(frame);
  }

  std::optional<QImage> Capture() { return CaptureScreen(link_, commands_, 3); }

  ScriptedBackend backend_;
  ft::ScopedBackend scoped_{backend_};
  DeviceLink link_;
  LoaderCommands commands_{link_};
};

TEST_F(CaptureScreenTest, GreetsOpensReadsAndClosesInOrder) {
  Bytes frame(kScreenFrameBytes, 0x00);
  frame[0] = 0x01;
  ScriptLoader(128, 64, frame);
  backend_.Reply({0x01});

  const std::optional<QImage> picture = Capture();

  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(backend_.openedIndex, 3);
  EXPECT_EQ(backend_.baudRate, 1'000'000U);
  const std::vector<Bytes> expected{kGreeting,
                                    {0xAA, 0xAF, 0x11, 0xDD, 0x00},
                                    {0x05, 0x91, 0x00, 0xFE, 0x37},
                                    {0x02, 0x91, 0x00, 0xFE, 0x37}};
  EXPECT_EQ(backend_.requests, expected);
  EXPECT_EQ(backend_.closes, 1);
  EXPECT_TRUE(backend_.replies.empty());
  EXPECT_EQ(picture->size(), QSize(1420, 780));
  EXPECT_EQ(RgbAt(*picture, 70, 70), kSetDotColour);
  EXPECT_EQ(RgbAt(*picture, 80, 70), kClearDotColour);
}

TEST_F(CaptureScreenTest, FrameBytesThatNeverArriveShowClear) {
  ScriptLoader(128, 64, {0xFF});
  const std::optional<QImage> picture = Capture();
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(RgbAt(*picture, 70, 140), kSetDotColour);      // (0, 7) from the one byte
  EXPECT_EQ(RgbAt(*picture, 80, 70), kClearDotColour);     // (1, 0) never arrived
  EXPECT_EQ(RgbAt(*picture, 1340, 700), kClearDotColour);  // (127, 63)
}

TEST_F(CaptureScreenTest, PortThatCannotBeOpenedEndsWithNothing) {
  backend_.openSucceeds = false;
  EXPECT_FALSE(Capture().has_value());
  EXPECT_TRUE(backend_.requests.empty());
  EXPECT_EQ(backend_.closes, 0);
}

TEST_F(CaptureScreenTest, SilentLoaderGetsNoSessionAndThePortIsClosed) {
  EXPECT_FALSE(Capture().has_value());
  EXPECT_EQ(backend_.requests, std::vector<Bytes>{kGreeting});
  EXPECT_EQ(backend_.closes, 1);
  EXPECT_FALSE(link_.PortOpen());
}

TEST_F(CaptureScreenTest, PortAlreadyHeldIsLeftAlone) {
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_FALSE(Capture().has_value());
  EXPECT_TRUE(link_.PortOpen());
  EXPECT_EQ(backend_.closes, 0);
}

TEST_F(CaptureScreenTest, GeometryBeyondTheLimitsIsRefusedAfterTheSessionAndPortClose) {
  ScriptLoader(65535, 65535, Bytes(kScreenFrameBytes, 0xFF));
  EXPECT_THROW(Capture(), ScreenGeometryError);
  ASSERT_EQ(backend_.requests.size(), 4U);
  EXPECT_EQ(backend_.requests.back()[0], 0x02);
  EXPECT_EQ(backend_.closes, 1);
  EXPECT_FALSE(link_.PortOpen());
}

TEST_F(CaptureScreenTest, PortIsClosedWhenTheReadThrows) {
  ScriptLoader(128, 64, {});
  backend_.throwOnReadOf = kScreenFrameBytes;
  EXPECT_THROW(Capture(), std::runtime_error);
  EXPECT_EQ(backend_.closes, 1);
  EXPECT_FALSE(link_.PortOpen());
}

}  // namespace
}  // namespace vemrak
