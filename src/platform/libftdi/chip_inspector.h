// What the backend asks the system about a chip before it takes it from the kernel: its names,
// the driver that has it, and who holds its serial port.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "platform/clock.h"

#include "platform/libftdi/chip_bus.h"
#include "platform/libftdi/chip_sysfs.h"
#include "platform/libftdi/tty_holders.h"

namespace vemrak::libftdi {

struct ChipUse {
  ChipFacts facts;
  TtyHolders holders;  // of facts.tty; empty when the chip has no serial port
};

class ChipInspector {
 public:
  virtual ~ChipInspector() = default;

  // `probeExclusive` lets the check open the chip's serial port to see whether it is in
  // exclusive mode; only worth it just before the chip is taken anyway.
  virtual ChipUse Inspect(const ChipLocation& location, int interfaceIndex,
                          bool probeExclusive) = 0;
};

// A port found held is taken as held for this long without looking again: the window polls
// twice a second, and reading every process's open files each time would cost more than waiting
// a few seconds longer for a port that its holder has just closed. A free port is never assumed.
inline constexpr std::chrono::seconds kHeldPortRecheck{5};

// sys/, proc/ and the lock folders below `root`: "/" on a live machine.
class SystemChipInspector final : public ChipInspector {
 public:
  explicit SystemChipInspector(const Clock& clock, std::filesystem::path root = "/",
                               OpenProbe probe = OpenTtyProbe);

  ChipUse Inspect(const ChipLocation& location, int interfaceIndex, bool probeExclusive) override;

 private:
  struct Held {
    TtyHolders holders;
    Clock::time_point seen;
  };

  const Clock& clock_;
  ChipSysfs sysfs_;
  TtyHolderFinder holders_;
  std::map<std::string, Held> held_;  // by tty
};

}  // namespace vemrak::libftdi
