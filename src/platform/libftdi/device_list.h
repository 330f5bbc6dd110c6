// The driver's device list: one entry per serial interface of every attached FTDI chip, in an
// order that does not change while the same chips stay in the same sockets, so that the index
// a caller got from the count still names the same device when it opens it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/libftdi/chip_bus.h"

namespace vemrak::libftdi {

struct ListedChip {
  ChipLocation location;
  int interfaceIndex = 0;  // 0 for interface A
  int interfaceCount = 1;
};

// Serial interfaces of a chip by its product id: two on an FT2232, four on an FT4232H.
int InterfaceCount(std::uint16_t productId);

// By bus, then port path, then interface.
std::vector<ListedChip> DriverOrder(const std::vector<ChipDevice>& devices);

// "the FTDI device on USB bus 1, port 2.3" with ", interface B" for a chip of several.
std::string DescribeChip(const ListedChip& chip);

}  // namespace vemrak::libftdi
