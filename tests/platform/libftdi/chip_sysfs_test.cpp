/*
 * Checks that ChipSysfs::Read turns a sysfs-and-udev tree into ChipFacts for one interface of one
 * chip. Machine() builds the tree once for every case. The table then reads bound, detached,
 * second-interface, serial-less and absent chips from it. A separate test checks the udev database
 * parsing. UsbPortName's naming of "bus-port.port" directories is checked on its own.
 */
#include "platform/libftdi/chip_sysfs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/libftdi/system_tree.h"

namespace vemrak::libftdi {
namespace {

using testing::File;
using testing::Link;
using testing::SystemTree;
using testing::TreeEntry;

// Relative to the tree's root, as every SystemTree path here is.
const char kDevices[] = "sys/bus/usb/devices/";

// A machine with: an FT232 at 1-2 bound to ftdi_sio with ttyUSB0; an FT2232 at 3-1.4 whose
// interface A was taken from the kernel and whose interface B is ttyUSB1; a chip at 1-5 with no
// serial string and nothing bound.
std::vector<TreeEntry> Machine() {
  // Only 1-2 has a "dev" file, and its 189:3 names the udev data file "c189:3"; 3-1.4 and 1-5
  // therefore have no udev data. The 3-1.4.2 entry checks that reading 3-1.4 does not take ttyUSB7
  // by matching the name's prefix.
  const std::string d = kDevices;
  return {
      File(d + "1-2/serial", "A10K3Q7Z\n"),
      File(d + "1-2/busnum", "1\n"),
      File(d + "1-2/devnum", "4\n"),
      File(d + "1-2/dev", "189:3\n"),
      Link(d + "1-2:1.0/driver", "../../../../../../bus/usb/drivers/ftdi_sio"),
      File(d + "1-2:1.0/ttyUSB0/port_number", "0\n"),
      File(d + "1-2:1.0/bInterfaceNumber", "00\n"),
      File("run/udev/data/c189:3",
           "I:123\nE:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR=FTDI\nG:uaccess\n"
           "Q:uaccess\n"),
      File(d + "3-1.4/serial", "FT9XKL2\n"),
      File(d + "3-1.4/busnum", "3\n"),
      File(d + "3-1.4/devnum", "17\n"),
      File(d + "3-1.4:1.0/bInterfaceNumber", "00\n"),
      Link(d + "3-1.4:1.1/driver", "../../../../../../bus/usb/drivers/ftdi_sio"),
      File(d + "3-1.4:1.1/ttyUSB1/port_number", "0\n"),
      // A hub's interface whose name only starts like the chip's.
      File(d + "3-1.4.2:1.0/ttyUSB7/port_number", "0\n"),
      File(d + "1-5/busnum", "1\n"),
      File(d + "1-5/devnum", "9\n"),
      File(d + "1-5:1.0/bInterfaceNumber", "00\n"),
  };
}

// Expected ChipFacts fields for one read, with empty strings where the kernel reports nothing.
struct SysfsCase {
  const char* name;
  ChipLocation location;
  int interfaceIndex;
  bool present;
  const char* usbSerial;
  const char* driver;
  const char* tty;
  const char* usbNode;
};

class ChipSysfsTable : public ::testing::TestWithParam<SysfsCase> {};

TEST_P(ChipSysfsTable, ReadsWhatTheKernelReports) {
  const SysfsCase& c = GetParam();
  const SystemTree tree(Machine());
  // Interface index 1 of location {3, {1, 4}} is the "3-1.4:1.1" directory; index 0 is
  // "3-1.4:1.0".
  const ChipFacts facts = ChipSysfs(tree.Root()).Read(c.location, c.interfaceIndex);
  EXPECT_EQ(facts.present, c.present);
  EXPECT_EQ(facts.usbSerial, c.usbSerial);
  EXPECT_EQ(facts.driver, c.driver);
  EXPECT_EQ(facts.tty, c.tty);
  EXPECT_EQ(facts.usbNode, c.usbNode);
}

// usbNode comes from busnum and devnum padded to three digits: busnum 3 and devnum 17 give
// "/dev/bus/usb/003/017". The "Unplugged" chip at 2-1 has no entries at all, so present is false
// and every string is empty.
INSTANTIATE_TEST_SUITE_P(
    Chips, ChipSysfsTable,
    ::testing::Values(
        SysfsCase{"BoundToFtdiSio",
                  {1, {2}},
                  0,
                  true,
                  "A10K3Q7Z",
                  "ftdi_sio",
                  "ttyUSB0",
                  "/dev/bus/usb/001/004"},
        SysfsCase{
            "TakenFromTheKernel", {3, {1, 4}}, 0, true, "FT9XKL2", "", "", "/dev/bus/usb/003/017"},
        SysfsCase{"SecondInterface",
                  {3, {1, 4}},
                  1,
                  true,
                  "FT9XKL2",
                  "ftdi_sio",
                  "ttyUSB1",
                  "/dev/bus/usb/003/017"},
        SysfsCase{"NoSerialString", {1, {5}}, 0, true, "", "", "", "/dev/bus/usb/001/009"},
        SysfsCase{"Unplugged", {2, {1}}, 0, false, "", "", "", ""}),
    [](const ::testing::TestParamInfo<SysfsCase>& info) { return std::string(info.param.name); });

TEST(ChipSysfs, ReadsUdevPropertiesAndTags) {
  const SystemTree tree(Machine());
  const ChipFacts facts = ChipSysfs(tree.Root()).Read({1, {2}}, 0);
  // "E:KEY=VALUE" lines become properties and "G:uaccess" becomes "tag:uaccess" = "1"; the "I:"
  // and "Q:" lines leave nothing of their own in the map.
  const std::map<std::string, std::string> expected = {
      {"ID_MM_DEVICE_IGNORE", "1"}, {"ID_VENDOR", "FTDI"}, {"tag:uaccess", "1"}};
  EXPECT_EQ(facts.udev, expected);
  // 3-1.4 has no "dev" file, so no udev data file is found and the map stays empty.
  EXPECT_TRUE(ChipSysfs(tree.Root()).Read({3, {1, 4}}, 0).udev.empty());
}

struct PortNameCase {
  ChipLocation location;
  const char* name;
};

// The bus number, a dash, then the ports joined by dots. The seven-port case checks that long
// paths and two-digit bus numbers are joined the same way.
TEST(UsbPortName, BusThenPortPath) {
  const PortNameCase cases[] = {
      {{1, {2}}, "1-2"}, {{3, {1, 4}}, "3-1.4"}, {{12, {1, 2, 3, 4, 5, 6, 7}}, "12-1.2.3.4.5.6.7"}};
  for (const PortNameCase& c : cases)
    EXPECT_EQ(UsbPortName(c.location), c.name);
}

}  // namespace
}  // namespace vemrak::libftdi
