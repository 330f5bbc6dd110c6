/*
 * Checks DriverOrder, which turns the chips found on the bus into one ListedChip per interface,
 * sorted by bus, then port path, then interface. The order must not depend on the order in which
 * the chips were found. DescribeChip names each entry, adding an interface letter only where the
 * chip has more than one interface.
 */
#include "platform/libftdi/device_list.h"

#include <gtest/gtest.h>

namespace vemrak::libftdi {
namespace {

// Builds a ChipDevice with only location and product id set, which is all DriverOrder and
// DescribeChip are given here.
ChipDevice Chip(std::uint8_t bus, std::vector<std::uint8_t> ports, std::uint16_t productId) {
  ChipDevice device;
  device.location.bus = bus;
  device.location.ports = std::move(ports);
  device.productId = productId;
  return device;
}

// By the expected names, 0x6001 and 0x6014 give one unlettered entry, 0x6010 gives A and B, and
// 0x6011 gives A to D. Port path {2} sorts before {2, 7}, which sorts before {4}, and bus 1 comes
// before bus 3.
TEST(DeviceListTest, ListsEveryInterfaceOfEveryChipByPlace) {
  const std::vector<ListedChip> listed = DriverOrder(
      {Chip(3, {1}, 0x6001), Chip(1, {4}, 0x6011), Chip(1, {2, 7}, 0x6010), Chip(1, {2}, 0x6014)});
  std::vector<std::string> names;
  for (const ListedChip& chip : listed)
    names.push_back(DescribeChip(chip));
  EXPECT_EQ(names, (std::vector<std::string>{
                       "the FTDI device on USB bus 1, port 2",
                       "the FTDI device on USB bus 1, port 2.7, interface A",
                       "the FTDI device on USB bus 1, port 2.7, interface B",
                       "the FTDI device on USB bus 1, port 4, interface A",
                       "the FTDI device on USB bus 1, port 4, interface B",
                       "the FTDI device on USB bus 1, port 4, interface C",
                       "the FTDI device on USB bus 1, port 4, interface D",
                       "the FTDI device on USB bus 3, port 1",
                   }));
}

// The cases include a prefix path ({1} and {1, 1}) and an empty path on another bus; only the
// locations are compared, position by position.
TEST(DeviceListTest, OrderDoesNotDependOnTheOrderFound) {
  const ChipDevice a = Chip(1, {1}, 0x6001);
  const ChipDevice b = Chip(1, {1, 1}, 0x6015);
  const ChipDevice c = Chip(2, {}, 0x6001);
  const auto first = DriverOrder({a, b, c});
  const auto second = DriverOrder({c, b, a});
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t i = 0; i < first.size(); ++i)
    EXPECT_EQ(first[i].location, second[i].location);
}

}  // namespace
}  // namespace vemrak::libftdi
