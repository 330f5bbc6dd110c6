/*
 * Turns the chips found on the bus into the driver's flat device list. Each chip is expanded into
 * one entry per serial interface, counted from its product id. The entries are then sorted by
 * location and interface, so an index keeps naming the same interface, and each entry can be
 * turned into the sentence that names it to the user.
 */
#include "platform/libftdi/device_list.h"

#include <algorithm>
#include <tuple>

namespace vemrak::libftdi {
namespace {

constexpr std::uint16_t kFt2232 = 0x6010;
constexpr std::uint16_t kFt4232H = 0x6011;

std::string PortPath(const std::vector<std::uint8_t>& ports) {
  std::string path;
  for (const std::uint8_t port : ports) {
    if (!path.empty()) path += '.';
    path += std::to_string(port);
  }
  // A chip on a root port has no hub path and is shown as port "root"; ports {2, 3} give "2.3".
  return path.empty() ? "root" : path;
}

}  // namespace

int InterfaceCount(std::uint16_t productId) {
  switch (productId) {
    case kFt2232:
      return 2;
    case kFt4232H:
      return 4;
    default:
      return 1;
  }
}

std::vector<ListedChip> DriverOrder(const std::vector<ChipDevice>& devices) {
  std::vector<ListedChip> listed;
  for (const ChipDevice& device : devices) {
    const int count = InterfaceCount(device.productId);
    for (int i = 0; i < count; ++i)
      listed.push_back({device.location, i, count});
  }
  std::sort(listed.begin(), listed.end(), [](const ListedChip& a, const ListedChip& b) {
    // Input order does not matter: an FT2232 at bus 1, port 2 yields entries (1, 2, A) and (1, 2,
    // B), in that order.
    return std::tie(a.location, a.interfaceIndex) < std::tie(b.location, b.interfaceIndex);
  });
  return listed;
}

std::string DescribeChip(const ListedChip& chip) {
  std::string text = "the FTDI device on USB bus " + std::to_string(chip.location.bus) + ", port " +
                     PortPath(chip.location.ports);
  if (chip.interfaceCount > 1)
    text += std::string(", interface ") + char('A' + chip.interfaceIndex);
  return text;
}

}  // namespace vemrak::libftdi
