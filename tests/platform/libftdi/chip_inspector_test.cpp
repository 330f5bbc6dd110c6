/*
 * Tests when SystemChipInspector looks again at whether a serial port is held. The fixture builds
 * a tree with a chip at 1-2 whose interface is bound to ftdi_sio with ttyUSB0, and a process 4242
 * with an empty fd folder. Hold adds a link from one of its fds to /dev/ttyUSB0 and Release
 * removes it. The ManualClock decides when a cached answer expires.
 */
#include "platform/libftdi/chip_inspector.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/libftdi/system_tree.h"

namespace vemrak::libftdi {
namespace {

using namespace std::chrono_literals;
using testing::File;
using testing::Link;
using testing::SystemTree;

// Relative to the tree's root; a link here pointing at /dev/ttyUSB0 is how the tree shows process
// 4242 holding the port.
const char kHolderFd[] = "proc/4242/fd/3";

// An FT232 at 1-2 with ttyUSB0, and a process that may hold it.
class ChipInspectorTest : public ::testing::Test {
 protected:
  ChipInspectorTest()
      : tree_({File("sys/bus/usb/devices/1-2/serial", "A10K3Q7Z\n"),
               Link("sys/bus/usb/devices/1-2:1.0/driver", "../../bus/usb/drivers/ftdi_sio"),
               File("sys/bus/usb/devices/1-2:1.0/ttyUSB0/port_number", "0\n"),
               File("proc/4242/comm", "gpslogger\n")}) {
    tree_.Folder("proc/4242/fd");
  }

  void Hold() const { tree_.Add({Link(kHolderFd, "/dev/ttyUSB0")}); }
  void Release() const { std::filesystem::remove(tree_.Root() / kHolderFd); }
  bool Held() { return inspector_.Inspect({1, {2}}, 0, false).holders.Held(); }

  ManualClock clock_;
  SystemTree tree_;
  SystemChipInspector inspector_{clock_, tree_.Root(),
                                 [](const std::filesystem::path&) { return 0; }};
};

// A "held" answer is reused until kHeldPortRecheck has passed. One millisecond short of it, the
// released port still reads as held; at exactly the period the inspector looks again and sees it
// free.
TEST_F(ChipInspectorTest, AHeldPortIsRecheckedOnlyAfterAWhile) {
  Hold();
  ASSERT_TRUE(Held());
  Release();
  clock_.Advance(kHeldPortRecheck - 1ms);
  EXPECT_TRUE(Held()) << "looked again within the recheck period";
  clock_.Advance(1ms);
  EXPECT_FALSE(Held());
}

// A "free" answer is not cached: the next Inspect sees a holder added in between.
TEST_F(ChipInspectorTest, AFreePortIsNeverAssumedFree) {
  ASSERT_FALSE(Held());
  Hold();
  EXPECT_TRUE(Held());
}

// Location 1-3 has no sysfs entries, so even with probeExclusive set the chip is reported absent
// and unheld, although a process holds ttyUSB0.
TEST_F(ChipInspectorTest, AChipWithoutASerialPortIsNotLookedAt) {
  Hold();
  const ChipUse use = inspector_.Inspect({1, {3}}, 0, true);
  EXPECT_FALSE(use.facts.present);
  EXPECT_FALSE(use.holders.Held());
}

}  // namespace
}  // namespace vemrak::libftdi
