/*
 * Runs DevicePoll::Tick against a simulated instrument on a manual clock and records every view
 * update. The tests check what the view shows, which requests loaders receive, and which port
 * calls are made. A first tick that finds a loader reads its identity and then closes the port,
 * while later ticks only greet the loader at the remembered index. The cases cover no device, a
 * failed listing, a silent device ahead of a loader, unplugging, two loaders, a loader that
 * answers only the greeting, and a port held by an operation.
 */
#include "core/poll/device_poll.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "sim/sim_backend.h"

namespace vemrak {
namespace {

using namespace std::chrono_literals;
using sim::Call;
using ::testing::ElementsAre;

constexpr std::uint32_t kSeed = 7;

// This keeps the last value of each field together with the order of calls, since that order is
// itself checked. The fields start as "N/A" and disabled, which is what a no-loader tick must
// leave.
struct RecordingView : PollView {
  void SetOperationsEnabled(bool on) override {
    enabled = on;
    calls.push_back(on ? "enable" : "disable");
  }
  void SetVersionText(const std::string& text) override {
    version = text;
    ++versionWrites;
    calls.push_back("version " + text);
  }
  void SetSerialText(const std::string& text) override {
    serial = text;
    calls.push_back("serial " + text);
  }

  bool enabled = false;
  std::string version = "N/A";
  std::string serial = "N/A";
  int versionWrites = 0;
  std::vector<std::string> calls;  // in order
};

// Codes of the requests a loader received, in order.
std::vector<int> Codes(const sim::SimulatedLoader& loader) {
  std::vector<int> codes;
  // Only the code of each logged request is kept, so sequences compare as plain integers.
  for (const auto& command : loader.Log())
    codes.push_back(command.code);
  return codes;
}

class DevicePollTest : public ::testing::Test {
 protected:
  void ExpectNoLoader() {
    EXPECT_FALSE(view.enabled);
    EXPECT_EQ(view.version, "N/A");
    EXPECT_EQ(view.serial, "N/A");
    EXPECT_EQ(poll.DeviceIndex(), -1);
    EXPECT_FALSE(link.PortOpen());
  }

  // The clock comes first because instrument takes it. scope, link, commands and poll follow in
  // that order because each is built from those declared before it.
  ManualClock clock;
  sim::SimBackend instrument{clock};
  ft::ScopedBackend scope{instrument};
  DeviceLink link;
  LoaderCommands commands{link};
  DevicePoll poll{link, commands};
  RecordingView view;
};

TEST_F(DevicePollTest, StartsAtIndexZeroUntilTheFirstTick) {
  EXPECT_EQ(poll.DeviceIndex(), 0);
  EXPECT_FALSE(poll.DeviceReady());
}

TEST_F(DevicePollTest, NoDeviceShowsNotAvailable) {
  view.enabled = true;
  poll.Tick(view);
  ExpectNoLoader();
}

// The window's order: the buttons go first, then the serial field, then the version label.
TEST_F(DevicePollTest, NoLoaderStepDisablesThenClearsSerialThenVersion) {
  poll.Tick(view);
  EXPECT_THAT(view.calls, ElementsAre("disable", "serial N/A", "version N/A"));
}

TEST_F(DevicePollTest, ListFailureCountsAsNoDevice) {
  instrument.AddLoader(kSeed);
  instrument.SetListStatus(FT_IO_ERROR);
  poll.Tick(view);
  ExpectNoLoader();
  EXPECT_FALSE(instrument.IsOpen(0));
}

TEST_F(DevicePollTest, LoaderAtZeroIsShownThenOnlyGreeted) {
  const int slot = instrument.AddLoader(kSeed);
  sim::SimulatedLoader& loader = instrument.Loader(slot);
  loader.SetVersion(0x0210);
  const std::array<std::uint8_t, 3> serial{0x00, 0xAB, 0x7F};
  loader.SetSerial(serial);

  // The first tick greets (0x4C), opens a session (0xAA), reads the version (0x03) and the serial
  // (0x04, a length read and then the bytes), closes the session (0x02) and closes the port.
  poll.Tick(view);
  EXPECT_TRUE(view.enabled);
  EXPECT_EQ(view.version, "0x0210");
  EXPECT_EQ(view.serial, "00AB7F");
  EXPECT_EQ(poll.DeviceIndex(), 0);
  EXPECT_THAT(Codes(loader), ElementsAre(0x4C, 0xAA, 0x03, 0x04, 0x02));
  EXPECT_THAT(instrument.Calls(slot),
              ElementsAre(Call::kOpen, Call::kSetBaudRate, Call::kSetFlowControl,
                          Call::kSetTimeouts, Call::kPurge, Call::kWrite, Call::kRead, Call::kWrite,
                          Call::kRead, Call::kWrite, Call::kRead, Call::kWrite, Call::kRead,
                          Call::kRead, Call::kWrite, Call::kRead, Call::kClose));

  loader.ClearLog();
  loader.SetVersion(0x9999);
  // The second tick only greets, so the changed version is never shown and the port ends up
  // closed.
  poll.Tick(view);
  EXPECT_THAT(Codes(loader), ElementsAre(0x4C));
  EXPECT_EQ(view.version, "0x0210");
  EXPECT_TRUE(view.enabled);
  EXPECT_FALSE(instrument.IsOpen(slot));
}

// Index 0 answers nothing, so each tick waits out one read timeout before reaching the loader at
// index 1. The loader then receives its full identity sequence on both ticks, not just the
// greeting.
TEST_F(DevicePollTest, SilentDeviceBeforeTheLoaderCostsATimeoutAndARereadEveryTick) {
  instrument.AddSilentDevice();
  const int slot = instrument.AddLoader(kSeed);
  for (int tick = 0; tick < 2; ++tick) {
    instrument.Loader(slot).ClearLog();
    const auto before = clock.Now();
    poll.Tick(view);
    EXPECT_GE(clock.Now() - before, kReadTimeout);
    EXPECT_LT(clock.Now() - before, 2 * kReadTimeout);
    EXPECT_EQ(poll.DeviceIndex(), 1);
    EXPECT_TRUE(view.enabled);
    EXPECT_THAT(Codes(instrument.Loader(slot)), ElementsAre(0x4C, 0xAA, 0x03, 0x04, 0x02));
  }
  EXPECT_FALSE(instrument.IsOpen(0));
}

TEST_F(DevicePollTest, UnplugShowsNotAvailableAndReplugRereadsIdentity) {
  const int slot = instrument.AddLoader(kSeed);
  poll.Tick(view);
  instrument.Unplug(slot);
  poll.Tick(view);
  ExpectNoLoader();
  instrument.Replug(slot);
  instrument.Loader(slot).ClearLog();
  poll.Tick(view);
  EXPECT_TRUE(view.enabled);
  EXPECT_EQ(poll.DeviceIndex(), 0);
  EXPECT_NE(view.version, "N/A");
  EXPECT_THAT(Codes(instrument.Loader(slot)), ElementsAre(0x4C, 0xAA, 0x03, 0x04, 0x02));
}

TEST_F(DevicePollTest, OnlyTheFirstOfTwoLoadersIsUsed) {
  instrument.AddLoader(kSeed);
  const int second = instrument.AddLoader(kSeed + 1);
  poll.Tick(view);
  poll.Tick(view);
  EXPECT_EQ(poll.DeviceIndex(), 0);
  EXPECT_TRUE(instrument.Calls(second).empty());
}

// After the unplug, the new loader at index 0 is only greeted, so the first loader's version stays
// on view.
TEST_F(DevicePollTest, ReplacedLoaderAtZeroKeepsTheFirstIdentity) {
  const int first = instrument.AddLoader(kSeed);
  instrument.Loader(first).SetVersion(0x0001);
  poll.Tick(view);
  instrument.Unplug(first);
  const int second = instrument.AddLoader(kSeed + 1);
  instrument.Loader(second).SetVersion(0x0002);
  poll.Tick(view);
  EXPECT_EQ(view.version, "0x0001");
  EXPECT_EQ(poll.DeviceIndex(), 0);
}

// Answering only the greeting is enough to enable the buttons. The missing version and serial show
// as 0x0000 and an empty string, and the port is closed afterwards.
TEST_F(DevicePollTest, LoaderThatOnlyGreetsIsStillFound) {
  const int slot = instrument.AddLoader(kSeed);
  instrument.Loader(slot).Faults().silentAfterRequests = 1;
  poll.Tick(view);
  EXPECT_TRUE(view.enabled);
  EXPECT_EQ(view.version, "0x0000");
  EXPECT_EQ(view.serial, "");
  EXPECT_FALSE(link.PortOpen());
}

TEST_F(DevicePollTest, LongestSerialFillsTheField) {
  const int slot = instrument.AddLoader(kSeed);
  const std::vector<std::uint8_t> serial(255, 0xA5);
  instrument.Loader(slot).SetSerial(serial);
  poll.Tick(view);
  std::string expected;
  for (int i = 0; i < 255; ++i)
    expected += "A5";
  EXPECT_EQ(view.serial, expected);
}

// With the port already open on the link, a tick sends nothing, keeps the held handle and leaves
// the view untouched.
TEST_F(DevicePollTest, TickWhileAnOperationHoldsThePortDoesNothing) {
  const int slot = instrument.AddLoader(kSeed);
  poll.Tick(view);
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  const FT_HANDLE held = link.Handle();
  instrument.ClearTraffic();
  view.version = "unchanged";
  poll.Tick(view);
  EXPECT_TRUE(instrument.Traffic().empty());
  EXPECT_EQ(link.Handle(), held);
  EXPECT_TRUE(instrument.IsOpen(slot));
  EXPECT_EQ(view.version, "unchanged");
}

struct VersionCase {
  std::uint16_t version;
  const char* text;
};

class VersionTextTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, FourUpperCaseDigits) {
  EXPECT_EQ(VersionText(GetParam().version), GetParam().text);
}

// Each case is named by its text after "0x", since test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Values, VersionTextTest,
                         ::testing::Values(VersionCase{26, "0x001A"}, VersionCase{43981, "0xABCD"},
                                           VersionCase{0, "0x0000"}, VersionCase{65535, "0xFFFF"},
                                           VersionCase{0x0210, "0x0210"}),
                         [](const auto& info) { return std::string(info.param.text + 2); });

}  // namespace
}  // namespace vemrak
