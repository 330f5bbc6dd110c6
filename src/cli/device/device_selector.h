// The names that --device takes: an index (as 'vemrak2 devices' numbers the devices, which
// changes when devices are re-plugged), or a name that does not change: "serial:XXXX" (the
// instrument's serial number as its loader reports it, shown as S/N), "ftdi:XXXX" (the FTDI
// chip's own USB serial string) or "usb:BUS-PORT.PORT" (the USB socket). On a chip with several
// serial interfaces the ftdi and usb names end with the interface letter: "ftdi:FT9XKL2B",
// "usb:3-1.4:B".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ft_backend.h"

namespace vemrak::cli {

struct DeviceSelector {
  enum class Kind { kIndex, kLoaderSerial, kChipSerial, kUsbPort };
  Kind kind = Kind::kIndex;
  int index = 0;      // for kIndex
  std::string value;  // the name after the prefix, for the others

  bool operator==(const DeviceSelector&) const = default;
};

// The selector written in `text`, or nothing when it is none; `problem` then says why.
std::optional<DeviceSelector> ParseDeviceSelector(std::string_view text, std::string& problem);

// As the user writes it: "3", "serial:1962042A".
std::string SelectorText(const DeviceSelector& selector);

// Every name of one device; a name that is not known is empty.
struct DeviceNames {
  int index = 0;
  std::string loaderSerial;  // empty when no loader answered or it reported none
  std::string chip;          // the ftdi name, without "ftdi:"
  std::string usb;           // the usb name, without "usb:"
};

// The names of device `index`, from what the driver and the loader said of it.
DeviceNames NamesOf(int index, const ft::DeviceDescription& description,
                    const std::string& loaderSerial);

// "0, serial:1962042A, ftdi:A10K3Q7Z, usb:1-2", leaving out names that are not known.
std::string NamesText(const DeviceNames& names);

// Whether the device answers to the selector. Serial numbers match whatever their letters' case.
bool Matches(const DeviceSelector& selector, const DeviceNames& names);

// The indices of the devices that answer to the selector, in the order given.
std::vector<int> MatchingDevices(const DeviceSelector& selector,
                                 const std::vector<DeviceNames>& devices);

}  // namespace vemrak::cli
