#include "platform/libftdi/chip_inspector.h"

#include <utility>

namespace vemrak::libftdi {

SystemChipInspector::SystemChipInspector(const Clock& clock, std::filesystem::path root,
                                         OpenProbe probe)
    : clock_(clock), sysfs_(root), holders_(root, std::move(probe)) {}

ChipUse SystemChipInspector::Inspect(const ChipLocation& location, int interfaceIndex,
                                     bool probeExclusive) {
  ChipUse use;
  use.facts = sysfs_.Read(location, interfaceIndex);
  // Without a serial port nobody but a libusb program can hold the chip, and libusb says so
  // itself when the claim fails.
  if (use.facts.tty.empty()) return use;
  const Clock::time_point now = clock_.Now();
  if (const auto held = held_.find(use.facts.tty);
      held != held_.end() && now - held->second.seen < kHeldPortRecheck) {
    use.holders = held->second.holders;
    return use;
  }
  use.holders = holders_.Find(use.facts.tty, probeExclusive);
  if (use.holders.Held())
    held_[use.facts.tty] = {use.holders, now};
  else
    held_.erase(use.facts.tty);
  return use;
}

}  // namespace vemrak::libftdi
