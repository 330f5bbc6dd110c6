/*
 * Gathers what sysfs and udev's database say about one chip and one of its interfaces, all below
 * root_. Read turns the location into the kernel's name, reads the chip folder's serial, busnum,
 * devnum and dev files, then scans sys/bus/usb/devices for the interface folder to find its driver
 * link and tty child. A missing file or folder leaves its field empty instead of failing.
 */
#include "platform/libftdi/chip_sysfs.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

namespace vemrak::libftdi {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string.
std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// The interface number after the last '.' of "1-2.3:1.0".
bool IsInterface(const std::string& name, const std::string& chip, int interfaceIndex) {
  // The prefix keeps chip "1-2" from matching "1-2.3:1.0". For chip "1-2.3" and index 1,
  // "1-2.3:1.1" matches; the configuration number before the dot is not checked.
  if (name.rfind(chip + ":", 0) != 0) return false;
  const std::size_t dot = name.rfind('.');
  // The chip name has dots of its own, so only a dot after it separates the interface number.
  if (dot == std::string::npos || dot < chip.size()) return false;
  int number = -1;
  const char* first = name.data() + dot + 1;
  const char* last = name.data() + name.size();
  const auto [end, error] = std::from_chars(first, last, number);
  return error == std::errc() && end == last && number == interfaceIndex;
}

// usb-serial names its ports after the tty: the interface holds "ttyUSB0/".
std::string TtyIn(const fs::path& interface) {
  std::error_code error;
  for (fs::directory_iterator entry(interface, error), end; !error && entry != end;
       entry.increment(error)) {
    const std::string name = entry->path().filename().string();
    if (name.rfind("tty", 0) == 0 && entry->is_directory(error)) return name;
  }
  return {};
}

std::string UsbNode(const fs::path& chip) {
  int bus = 0;
  int device = 0;
  const std::string busText = FirstLine(chip / "busnum");
  const std::string deviceText = FirstLine(chip / "devnum");
  std::from_chars(busText.data(), busText.data() + busText.size(), bus);
  std::from_chars(deviceText.data(), deviceText.data() + deviceText.size(), device);
  // A number that is missing or does not parse stays 0, and the node is then left unknown. Bus 1
  // and device 4 give "/dev/bus/usb/001/004".
  if (bus <= 0 || device <= 0) return {};
  char node[48];
  std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", bus, device);
  return node;
}

}  // namespace

std::string UsbPortName(const ChipLocation& location) {
  // Bus 1 with ports {2, 3} gives "1-2.3"; with no ports the result is just "1-".
  std::string name = std::to_string(location.bus) + "-";
  for (std::size_t i = 0; i < location.ports.size(); ++i) {
    if (i > 0) name += '.';
    name += std::to_string(location.ports[i]);
  }
  return name;
}

ChipSysfs::ChipSysfs(fs::path root) : root_(std::move(root)) {}

ChipFacts ChipSysfs::Read(const ChipLocation& location, int interfaceIndex) const {
  ChipFacts facts;
  const std::string name = UsbPortName(location);
  const fs::path chip = root_ / "sys/bus/usb/devices" / name;
  std::error_code error;
  facts.present = fs::is_directory(chip, error);
  if (!facts.present) return facts;
  facts.usbSerial = FirstLine(chip / "serial");
  facts.usbNode = UsbNode(chip);
  ReadUdev(chip, facts);
  const fs::path interface = InterfaceFolder(name, interfaceIndex);
  if (interface.empty()) return facts;
  // The last component of the driver link names the driver, so ".../drivers/ftdi_sio" gives
  // "ftdi_sio". Without the link, driver stays empty.
  const fs::path driver = fs::read_symlink(interface / "driver", error);
  if (!error) facts.driver = driver.filename().string();
  facts.tty = TtyIn(interface);
  return facts;
}

fs::path ChipSysfs::InterfaceFolder(const std::string& chip, int interfaceIndex) const {
  std::error_code error;
  for (fs::directory_iterator entry(root_ / "sys/bus/usb/devices", error), end;
       !error && entry != end; entry.increment(error))
    if (IsInterface(entry->path().filename().string(), chip, interfaceIndex)) return entry->path();
  return {};
}

// udev's database names a device by its major and minor number: run/udev/data/c189:3.
void ChipSysfs::ReadUdev(const fs::path& chip, ChipFacts& facts) const {
  const std::string number = FirstLine(chip / "dev");
  if (number.empty()) return;
  std::ifstream in(root_ / "run/udev/data" / ("c" + number));
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("E:", 0) == 0) {
      const std::size_t equals = line.find('=');
      // E: lines carry KEY=VALUE properties; G: lines carry one tag each, stored as "tag:NAME"
      // with the value "1".
      if (equals != std::string::npos)
        facts.udev[line.substr(2, equals - 2)] = line.substr(equals + 1);
    } else if (line.rfind("G:", 0) == 0) {
      facts.udev["tag:" + line.substr(2)] = "1";
    }
  }
}

}  // namespace vemrak::libftdi
