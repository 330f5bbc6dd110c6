// Which driver the device commands talk to: the FTDI chips on this machine, or the simulated
// instrument. The commands see only the FT_* calls and a clock, never which of the two answers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/simulated_state.h"

namespace vemrak::libftdi {
class ChipBus;
class ChipInspector;
class LibftdiBackend;
}  // namespace vemrak::libftdi

namespace vemrak::sim {
class SimulatedLoader;
}

namespace vemrak::cli {

struct BackendChoice {
  bool simulate = false;
  std::vector<std::string> faults;  // as given to --simulate-fault, each one already checked
  std::string state;                // --simulate-state; empty for the default file
};

// Adds --simulate, --simulate-fault and --simulate-state to `app`; they count wherever they
// stand on the line.
void AddBackendOptions(CLI::App& app, BackendChoice& choice);

// Installs the chosen driver for every FT_* call while it lives. The simulated instrument is one
// loader at index 0 that answers at once, on a clock that moves only when the link waits, so
// that a silent loader's time-outs cost no real time. Its memory comes from the state file and
// goes back there when the backend ends.
class DeviceBackend {
 public:
  explicit DeviceBackend(const BackendChoice& choice);
  ~DeviceBackend();
  DeviceBackend(const DeviceBackend&) = delete;
  DeviceBackend& operator=(const DeviceBackend&) = delete;

  // The clock that the driver waits on: the simulated instrument's own time with --simulate.
  const Clock& Time() const { return *clock_; }

 private:
  std::unique_ptr<Clock> clock_;
  std::unique_ptr<libftdi::ChipBus> bus_;
  std::unique_ptr<libftdi::ChipInspector> inspector_;
  libftdi::LibftdiBackend* chips_ = nullptr;  // driver_, when it is the FTDI chips
  std::unique_ptr<ft::Backend> driver_;
  std::unique_ptr<ft::ScopedBackend> installed_;
  sim::SimulatedLoader* simulatedLoader_ = nullptr;
  std::string statePath_;
  std::unique_ptr<sim::StateLock> stateLock_;
};

}  // namespace vemrak::cli
