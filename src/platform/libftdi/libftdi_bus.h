// The chips as libftdi1 and libusb see them on this machine.
#pragma once

#include <set>
#include <utility>

#include "platform/libftdi/chip_bus.h"

struct ftdi_context;

namespace vemrak::libftdi {

class LibftdiBus final : public ChipBus {
 public:
  LibftdiBus() = default;
  ~LibftdiBus() override;
  LibftdiBus(const LibftdiBus&) = delete;
  LibftdiBus& operator=(const LibftdiBus&) = delete;

  ChipList List() override;
  OpenAttempt Open(const ChipLocation& location, int interfaceIndex) override;
  int TryUsbOpen(const ChipLocation& location) override;
  std::vector<Returned> GiveBack() override;

 private:
  ftdi_context* Lister();

  // Interfaces taken from the kernel's driver, to be given back.
  std::set<std::pair<ChipLocation, int>> taken_;
  // Made at the first list and kept, so that a poll does not start libusb twice a second.
  ftdi_context* lister_ = nullptr;
};

}  // namespace vemrak::libftdi
