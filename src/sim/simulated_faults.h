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

// A fault text as given: "2:silent" names instrument 2 (counted from 0), "silent" every one.
struct FaultTarget {
  std::optional<std::size_t> instrument;
  std::string_view fault;
};
FaultTarget SplitInstrument(std::string_view text);

// Adds the fault that `text` names ("silent", "refuse-page=3", ...) to `faults`. Returns an empty
// string, or the reason why `text` names no fault.
std::string AddSimulatedFault(std::string_view text, SimulatedFaults& faults);

// The fault names with what each does, one per line without a final line break, for the help.
std::string SimulatedFaultList();

// Adds "--simulate-fault" to `app`, collecting each fault's text (already checked) in `faults`.
// The command-line tool and the demo window take the same option.
CLI::Option* AddSimulatedFaultOption(CLI::App& app, std::vector<std::string>& faults);

// The faults that the texts name for instrument `instrument` of `instruments`: those without an
// instrument and those given for it. Throws std::invalid_argument for a text that names no fault
// or an instrument beyond the last.
SimulatedFaults ParseFaults(const std::vector<std::string>& texts, std::size_t instrument = 0,
                            std::size_t instruments = 1);

// Attaches the simulated devices that the fault texts call for: none, or `instruments` loaders
// (behind a silent device with foreign-device), each with the faults given for it, instrument K
// with the serial number 1962042A + K and its key generator seeded with `seed` + K where a seed
// is given. Returns the loaders in instrument order, or none.
std::vector<SimulatedLoader*> AttachSimulatedDevices(SimBackend& instrument,
                                                     const std::vector<std::string>& faults,
                                                     std::size_t instruments,
                                                     std::optional<std::uint32_t> seed);

}  // namespace vemrak::sim
