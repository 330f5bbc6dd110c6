// The simulated instrument's misbehaviour as "--simulate-fault" names it, for trying out how the
// tool reports each failure without hardware.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vector>

#include <CLI/CLI.hpp>

#include "sim/sim_backend.h"
#include "sim/simulated_loader.h"

namespace vemrak::sim {

struct SimulatedFaults {
  bool noDevice = false;       // no FTDI device attached at all
  bool foreignDevice = false;  // an FTDI device that is no loader at index 0, the loader at 1
  std::optional<std::uint16_t> pageSize;
  LoaderFaults loader;
};

// Adds the fault that `text` names ("silent", "refuse-page=3", ...) to `faults`. Returns an empty
// string, or the reason why `text` names no fault.
std::string AddSimulatedFault(std::string_view text, SimulatedFaults& faults);

// The fault names with what each does, one per line without a final line break, for the help.
std::string SimulatedFaultList();

// Adds "--simulate-fault" to `app`, collecting each fault's text (already checked) in `faults`.
// The command-line tool and the demo window take the same option.
CLI::Option* AddSimulatedFaultOption(CLI::App& app, std::vector<std::string>& faults);

// The faults that the texts name; throws std::invalid_argument for one that names none.
SimulatedFaults ParseFaults(const std::vector<std::string>& texts);

// Attaches the simulated devices that `faults` call for: none, or the loader (behind a silent
// device with foreign-device), its key generator seeded with `seed` where one is given. Returns
// the loader, or null when there is none.
SimulatedLoader* AttachSimulatedDevices(SimBackend& instrument, const SimulatedFaults& faults,
                                        std::optional<std::uint32_t> seed);

}  // namespace vemrak::sim
