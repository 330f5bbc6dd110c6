/*
 * Tests the search for a loader over the FTDI devices, run against a simulated backend on a manual
 * clock. Each test adds simulated devices (silent, echoing or loaders) and may inject faults into
 * calls. FindLoader returns the first or the named loader with its identity, or throws
 * CommandFailure with a sentence. SurveyDevices reports on every device, and ExplainLostLoader
 * tells why a loader went away. After each test, every port must be closed again.
 */
#include "cli/device/loader_search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/command.h"
#include "cli/device/device_messages.h"
#include "platform/clock.h"
#include "sim/sim_backend.h"

namespace vemrak::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

DeviceSelector Index(int index) {
  return {DeviceSelector::Kind::kIndex, index, {}};
}

DeviceSelector Named(DeviceSelector::Kind kind, std::string value) {
  return {kind, 0, std::move(value)};
}

class LoaderSearchTest : public ::testing::Test {
 protected:
  // The failure text of FindLoader; fails the test when a loader is found.
  std::string FailureOf(const std::optional<DeviceSelector>& device) {
    // Returns the text of the CommandFailure that FindLoader throws. If a loader is found instead,
    // the test fails and an empty string is returned.
    try {
      const FoundLoader found = FindLoader(link_, commands_, device);
      ADD_FAILURE() << "found a loader at " << found.index;
    } catch (const CommandFailure& failure) {
      return failure.what();
    }
    return {};
  }

  // Both the link's port and every simulated slot must be closed, whether the search succeeded or
  // threw.
  void ExpectAllClosed() const {
    EXPECT_FALSE(link_.PortOpen());
    for (int slot = 0; slot < instrument_.DeviceCount(); ++slot)
      EXPECT_FALSE(instrument_.IsOpen(slot)) << slot;
  }

  // Declaration order matters: instrument_ uses clock_, installed_ takes instrument_, and
  // commands_ takes link_. Members are destroyed in reverse order, so installed_ ends before
  // instrument_ does.
  ManualClock clock_;
  sim::SimBackend instrument_{clock_};
  ft::ScopedBackend installed_{instrument_};
  DeviceLink link_;
  LoaderCommands commands_{link_};
};

TEST_F(LoaderSearchTest, FindsTheFirstLoaderPastADeviceThatDoesNotAnswer) {
  // Slot 0 never answers, slot 1 is the loader under test and slot 2 is a second loader. With no
  // selector, the search passes slot 0 and stops at the first loader, index 1.
  instrument_.AddSilentDevice();
  const int slot = instrument_.AddLoader(1);
  instrument_.Loader(slot).SetVersion(0xABCD);
  const std::array<std::uint8_t, 2> serial{0x0F, 0xA0};
  instrument_.Loader(slot).SetSerial(serial);
  instrument_.AddLoader(2);
  const FoundLoader found = FindLoader(link_, commands_, std::nullopt);
  EXPECT_EQ(found.index, 1);
  // The serial bytes 0x0F 0xA0 read back as upper-case hex 0FA0, and the version reads back as 0x
  // followed by four hex digits.
  EXPECT_EQ(found.identity.serial, "0FA0");
  EXPECT_EQ(found.identity.version, "0xABCD");
  // The search must end the loader's session rather than leave it open.
  EXPECT_FALSE(instrument_.Loader(slot).InSession());
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, ANamedDeviceIsGreetedAndItsIdentityRead) {
  instrument_.AddLoader(1);
  instrument_.AddLoader(2);
  instrument_.Loader(1).SetVersion(7);
  const FoundLoader found = FindLoader(link_, commands_, Index(1));
  EXPECT_EQ(found.index, 1);
  // Version 7 is padded to four digits: 0x0007.
  EXPECT_EQ(found.identity.version, "0x0007");
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, NoDeviceAndAListThatFailsAreTold) {
  EXPECT_EQ(FailureOf(std::nullopt), NoDeviceText());
  // With nothing attached, searching and naming index 0 fail the same way. A failing list call is
  // reported with the list's own text.
  EXPECT_EQ(FailureOf(Index(0)), NoDeviceText());
  instrument_.AddLoader(1);
  instrument_.SetListStatus(FT_IO_ERROR);
  EXPECT_EQ(FailureOf(std::nullopt),
            "The FTDI devices cannot be listed: The list of devices could not be read.");
}

TEST_F(LoaderSearchTest, ADeviceThatWillNotOpenIsExplainedWithTheDriversWords) {
  instrument_.AddLoader(1);
  instrument_.FailCall(0, sim::Call::kOpen, FT_ACCESS_DENIED);
  const std::string expected =
      "FTDI device 0 was found but cannot be opened: Device 0 could not be opened.";
  // With a single device, searching and naming that device give the same sentence, which quotes
  // the driver's words.
  EXPECT_EQ(FailureOf(std::nullopt), expected);
  EXPECT_EQ(FailureOf(Index(0)), expected);
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, AmongSeveralDevicesTheOneThatWillNotOpenIsNamed) {
  instrument_.AddSilentDevice();
  instrument_.AddLoader(1);
  instrument_.FailCall(1, sim::Call::kOpen, FT_DEVICE_BUSY);
  // When a search finds no loader, the failure counts the devices tried and then names the device
  // that would not open.
  EXPECT_EQ(FailureOf(std::nullopt),
            "No loader answered on the 2 FTDI devices found. FTDI device 1 was found but cannot "
            "be opened: Device 1 could not be opened.");
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, DevicesThatOpenButDoNotGreetAreTold) {
  instrument_.AddSilentDevice();
  // A device that opens but does not greet yields NoLoaderText in a search and NotALoaderText when
  // named. Index 5 with only 2 attached gets the out-of-range text.
  EXPECT_EQ(FailureOf(std::nullopt), NoLoaderText(1));
  EXPECT_EQ(FailureOf(Index(0)), NotALoaderText(0));
  instrument_.AddEchoDevice();
  EXPECT_EQ(FailureOf(std::nullopt), NoLoaderText(2));
  EXPECT_EQ(FailureOf(Index(5)), NoSuchDeviceText(5, 2));
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, ALostLoaderIsToldApartFromADeviceThatNoLongerOpens) {
  const int slot = instrument_.AddLoader(1);
  instrument_.Loader(slot).Faults().silent = true;
  // A loader that stops answering while still attached is told apart from one whose device no
  // longer opens because it was unplugged.
  EXPECT_EQ(ExplainLostLoader(link_, 0), LoaderStoppedText(0));
  instrument_.Unplug(slot);
  EXPECT_THAT(ExplainLostLoader(link_, 0),
              StartsWith("FTDI device 0 was found but cannot be opened:"));
  ExpectAllClosed();
}

TEST_F(LoaderSearchTest, SurveyReportsEveryDeviceInIndexOrder) {
  instrument_.AddSilentDevice();
  instrument_.AddLoader(1);
  instrument_.AddLoader(2);
  instrument_.FailCall(2, sim::Call::kOpen, FT_DEVICE_BUSY);
  const std::vector<DeviceReport> reports = SurveyDevices(link_, commands_);
  ASSERT_EQ(reports.size(), 3u);
  EXPECT_EQ(reports[0].state, DeviceState::kNoLoader);
  EXPECT_EQ(reports[1].state, DeviceState::kLoader);
  // A loader whose serial and version were never set reports 1962042A and 0x0103.
  EXPECT_EQ(reports[1].identity.serial, "1962042A");
  EXPECT_EQ(reports[1].identity.version, "0x0103");
  EXPECT_EQ(reports[2].state, DeviceState::kCannotOpen);
  EXPECT_EQ(reports[2].openProblem, "Device 2 could not be opened.");
  // Every report carries its own index, in order, whatever state it ended in.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(reports[static_cast<std::size_t>(i)].index, i);
  ExpectAllClosed();
}

// Three simulated chips: a silent device (ftdi:VEMSIM00, usb:0-1), then loaders with the serial
// numbers 0A0B (VEMSIM01, 0-2) and C0DE (VEMSIM02, 0-3).
class NamedDeviceTest : public LoaderSearchTest {
 protected:
  // AddLoader returns the slot, so the two serials go to slots 1 and 2.
  NamedDeviceTest() {
    instrument_.AddSilentDevice();
    const std::array<std::uint8_t, 2> first{0x0A, 0x0B};
    const std::array<std::uint8_t, 2> second{0xC0, 0xDE};
    instrument_.Loader(instrument_.AddLoader(1)).SetSerial(first);
    instrument_.Loader(instrument_.AddLoader(2)).SetSerial(second);
  }
};

struct NameCase {
  DeviceSelector selector;
  int index;
};

TEST_F(NamedDeviceTest, EachNameFindsItsDevice) {
  // Loader serials match regardless of case, so 0a0b finds 0A0B; chip-serial and USB-port names
  // find their devices too.
  const NameCase cases[] = {
      {Named(DeviceSelector::Kind::kLoaderSerial, "C0DE"), 2},
      {Named(DeviceSelector::Kind::kLoaderSerial, "0a0b"), 1},
      {Named(DeviceSelector::Kind::kChipSerial, "VEMSIM01"), 1},
      {Named(DeviceSelector::Kind::kUsbPort, "0-3"), 2},
  };
  for (const NameCase& c : cases) {
    const FoundLoader found = FindLoader(link_, commands_, c.selector);
    EXPECT_EQ(found.index, c.index) << SelectorText(c.selector);
    ExpectAllClosed();
  }
}

TEST_F(NamedDeviceTest, ANameThatMatchesNothingListsWhatIsAttached) {
  // The failure lists each attached device with all its names. Slot 0 has no serial: name because
  // no loader answered there.
  EXPECT_EQ(FailureOf(Named(DeviceSelector::Kind::kLoaderSerial, "FFFF")),
            "No FTDI device is named serial:FFFF; attached: 0 (ftdi:VEMSIM00, usb:0-1); "
            "1 (serial:0A0B, ftdi:VEMSIM01, usb:0-2); 2 (serial:C0DE, ftdi:VEMSIM02, usb:0-3).");
  // Names other than the loader's are matched without opening any device.
  instrument_.ClearTraffic();
  // Traffic is cleared first, so only this search's calls are checked for an open.
  EXPECT_THAT(FailureOf(Named(DeviceSelector::Kind::kUsbPort, "1-2")),
              StartsWith("No FTDI device is named usb:1-2; attached: 0 (ftdi:VEMSIM00"));
  for (const sim::TrafficEntry& entry : instrument_.Traffic())
    EXPECT_NE(entry.call, sim::Call::kOpen);
  // A chip serial that names the silent device finds it, and the search then reports that device
  // as no loader.
  EXPECT_EQ(FailureOf(Named(DeviceSelector::Kind::kChipSerial, "VEMSIM00")), NotALoaderText(0));
  ExpectAllClosed();
}

TEST_F(NamedDeviceTest, ANameOfSeveralDevicesIsRefused) {
  const std::array<std::uint8_t, 2> same{0xC0, 0xDE};
  // Giving slot 1 the serial of slot 2 makes serial:C0DE name two devices, which the search
  // refuses.
  instrument_.Loader(1).SetSerial(same);
  EXPECT_THAT(FailureOf(Named(DeviceSelector::Kind::kLoaderSerial, "C0DE")),
              StartsWith("serial:C0DE names 2 devices; attached:"));
  ExpectAllClosed();
}

}  // namespace
}  // namespace vemrak::cli
