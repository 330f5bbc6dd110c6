/*
 * Tests how a --device name is read, matched and printed. ParseDeviceSelector turns text into a
 * DeviceSelector of one kind, and fills a problem text when it refuses. SelectorText turns a
 * selector back into text. MatchingDevices returns the indices of the listed DeviceNames that
 * answer to a selector, and NamesOf with NamesText builds the list of names one device answers to.
 */
#include "cli/device/device_selector.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemrak::cli {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using Kind = DeviceSelector::Kind;

struct ParseCase {
  const char* text;
  bool valid;
  DeviceSelector expected;
};

TEST(ParseDeviceSelector, ReadsEachKindOfNameAndRefusesTheRest) {
  // A bare decimal number is an index. The prefixes serial:, ftdi: and usb: must be lower case and
  // followed by a value. A negative number, trailing text and a number as long as 99999999999 are
  // all refused.
  const ParseCase cases[] = {
      {"0", true, {Kind::kIndex, 0, {}}},
      {"12", true, {Kind::kIndex, 12, {}}},
      {"serial:1962042A", true, {Kind::kLoaderSerial, 0, "1962042A"}},
      {"ftdi:A10K3Q7Z", true, {Kind::kChipSerial, 0, "A10K3Q7Z"}},
      {"usb:1-2.3", true, {Kind::kUsbPort, 0, "1-2.3"}},
      {"usb:3-1.4:B", true, {Kind::kUsbPort, 0, "3-1.4:B"}},
      // A chip's serial string may hold a colon of its own.
      {"ftdi:AB:CD", true, {Kind::kChipSerial, 0, "AB:CD"}},
      {"", false, {}},
      {"-1", false, {}},
      {"1x", false, {}},
      {"x", false, {}},
      {"99999999999", false, {}},
      {"serial:", false, {}},
      {"ftdi:", false, {}},
      {"usb:", false, {}},
      {"SERIAL:1962042A", false, {}},
      {"tty:ttyUSB0", false, {}},
  };
  for (const ParseCase& c : cases) {
    std::string problem;
    const std::optional<DeviceSelector> selector = ParseDeviceSelector(c.text, problem);
    ASSERT_EQ(selector.has_value(), c.valid) << "'" << c.text << "'";
    if (c.valid) {
      EXPECT_EQ(*selector, c.expected) << c.text;
      // Each accepted text must come back unchanged from SelectorText, so parsing and printing
      // stay inverse to each other.
      EXPECT_EQ(SelectorText(*selector), c.text);
    } else {
      // A refusal quotes the text that was given, so the user sees what was rejected.
      EXPECT_THAT(problem, HasSubstr("'" + std::string(c.text) + "'"));
    }
  }
}

// The devices of one desk: a GPS receiver's chip without a loader, the instrument, and the two
// interfaces of an FT2232 whose chip has no serial string.
std::vector<DeviceNames> Desk() {
  // Each entry holds the index, the loader's serial number (empty when no loader answered), the
  // chip's serial string and the USB port.
  return {{0, "", "A10K3Q7Z", "1-2"},
          {1, "1962042A", "VEMRAK01", "1-3.1"},
          {2, "", "", "3-1.4:A"},
          {3, "0A0B", "", "3-1.4:B"}};
}

struct MatchCase {
  const char* selector;
  std::vector<int> devices;
};

TEST(MatchingDevices, FindsTheDevicesThatAnswerToTheName) {
  // Serials match without regard to case, but only when the whole serial matches. A USB port must
  // match exactly, so 1-3 does not find 1-3.1, and 3-1.4 finds neither interface of 3-1.4. An
  // index with no device gives an empty list rather than an error.
  const MatchCase cases[] = {
      {"1", {1}},
      {"7", {}},
      {"serial:1962042A", {1}},
      {"serial:1962042a", {1}},
      {"serial:1962042", {}},
      // A chip without a loader has no serial number to match.
      {"serial:A10K3Q7Z", {}},
      {"ftdi:A10K3Q7Z", {0}},
      {"ftdi:a10k3q7z", {0}},
      {"ftdi:VEMRAK01", {1}},
      {"usb:1-2", {0}},
      {"usb:1-3", {}},
      {"usb:1-3.1", {1}},
      {"usb:3-1.4:B", {3}},
      {"usb:3-1.4", {}},
  };
  for (const MatchCase& c : cases) {
    std::string problem;
    const std::optional<DeviceSelector> selector = ParseDeviceSelector(c.selector, problem);
    ASSERT_TRUE(selector) << c.selector;
    EXPECT_THAT(MatchingDevices(*selector, Desk()), ElementsAreArray(c.devices)) << c.selector;
  }
}

TEST(MatchingDevices, TwoChipsWithTheSameSerialStringBothMatch) {
  // MatchingDevices does not refuse a name shared by two devices; it returns both indices.
  std::vector<DeviceNames> clones = {{0, "", "A50285BI", "1-1"}, {1, "", "A50285BI", "1-2"}};
  std::string problem;
  const DeviceSelector selector = *ParseDeviceSelector("ftdi:A50285BI", problem);
  EXPECT_THAT(MatchingDevices(selector, clones), ElementsAreArray({0, 1}));
}

struct NamesCase {
  ft::DeviceDescription description;
  std::string loaderSerial;
  const char* text;
};

TEST(NamesOf, GivesEveryKnownNameWithTheInterfaceLetterOnAChipOfSeveral) {
  // Names start with the index, then serial: when a loader serial is known, ftdi: when the chip
  // has a serial string, and finally usb:. On the second of two interfaces, the letter B is
  // appended to both the chip serial and the port. An empty description leaves only the index.
  ft::DeviceDescription single;
  single.usbPort = "1-2";
  single.chipSerial = "A10K3Q7Z";
  ft::DeviceDescription secondOfTwo;
  secondOfTwo.usbPort = "3-1.4";
  secondOfTwo.chipSerial = "FT9XKL2";
  secondOfTwo.interfaceIndex = 1;
  secondOfTwo.interfaceCount = 2;
  ft::DeviceDescription noSerial = secondOfTwo;
  noSerial.chipSerial.clear();
  const NamesCase cases[] = {
      {single, "1962042A", "4, serial:1962042A, ftdi:A10K3Q7Z, usb:1-2"},
      {single, "", "4, ftdi:A10K3Q7Z, usb:1-2"},
      {secondOfTwo, "", "4, ftdi:FT9XKL2B, usb:3-1.4:B"},
      {noSerial, "0A0B", "4, serial:0A0B, usb:3-1.4:B"},
      {ft::DeviceDescription{}, "", "4"},
  };
  for (const NamesCase& c : cases)
    EXPECT_EQ(NamesText(NamesOf(4, c.description, c.loaderSerial)), c.text);
}

}  // namespace
}  // namespace vemrak::cli
