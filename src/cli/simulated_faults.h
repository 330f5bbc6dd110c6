// The simulated instrument's misbehaviour as "--simulate-fault" names it, for trying out how the
// tool reports each failure without hardware.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sim/simulated_loader.h"

namespace vemrak::cli {

struct SimulatedFaults {
  bool noDevice = false;       // no FTDI device attached at all
  bool foreignDevice = false;  // an FTDI device that is no loader at index 0, the loader at 1
  std::optional<std::uint16_t> pageSize;
  sim::LoaderFaults loader;
};

// Adds the fault that `text` names ("silent", "refuse-page=3", ...) to `faults`. Returns an empty
// string, or the reason why `text` names no fault.
std::string AddSimulatedFault(std::string_view text, SimulatedFaults& faults);

// The fault names with what each does, one per line without a final line break, for the help.
std::string SimulatedFaultList();

}  // namespace vemrak::cli
