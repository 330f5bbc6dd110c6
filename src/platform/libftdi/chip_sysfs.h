// What the kernel reports about an FTDI chip under sys/ (and udev under run/udev/): its own
// USB serial string, which driver has each interface, and the serial port (tty) that driver
// made. Read below a root folder ("/" on a live machine), so that tests can use fixture trees.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/libftdi/chip_bus.h"

namespace vemrak::libftdi {

// The kernel's name for the chip: bus, then the port path, "1-2.3". Stays the same when the chip
// is re-plugged into the same socket.
std::string UsbPortName(const ChipLocation& location);

struct ChipFacts {
  bool present = false;   // the chip's folder exists under sys/bus/usb/devices
  std::string usbSerial;  // the chip's USB serial string; empty when it has none
  std::string driver;     // kernel driver bound to the interface ("ftdi_sio"); empty when none
  std::string tty;        // "ttyUSB0" while a serial driver has the interface; else empty
  // The chip's usbfs node, "/dev/bus/usb/001/004", which libusb opens; empty when unknown.
  std::string usbNode;
  // What udev recorded for the chip ("ID_MM_DEVICE_IGNORE" -> "1"), and its tags as keys
  // "tag:uaccess"; empty when udev keeps no record.
  std::map<std::string, std::string> udev;
};

class ChipSysfs {
 public:
  explicit ChipSysfs(std::filesystem::path root);

  ChipFacts Read(const ChipLocation& location, int interfaceIndex) const;

 private:
  std::filesystem::path InterfaceFolder(const std::string& chip, int interfaceIndex) const;
  void ReadUdev(const std::filesystem::path& chip, ChipFacts& facts) const;

  std::filesystem::path root_;
};

}  // namespace vemrak::libftdi
