#include "platform/libftdi/chip_inspector.h"

#include <utility>

namespace vemrak::libftdi {

SystemChipInspector::SystemChipInspector(std::filesystem::path root, OpenProbe probe)
    : sysfs_(root), holders_(root, std::move(probe)) {}

ChipUse SystemChipInspector::Inspect(const ChipLocation& location, int interfaceIndex,
                                     bool probeExclusive) {
  ChipUse use;
  use.facts = sysfs_.Read(location, interfaceIndex);
  // Without a serial port nobody but a libusb program can hold the chip, and libusb says so
  // itself when the claim fails.
  if (!use.facts.tty.empty()) use.holders = holders_.Find(use.facts.tty, probeExclusive);
  return use;
}

}  // namespace vemrak::libftdi
