// Which driver the device commands talk to: the FTDI chips on this machine, or the simulated
// instrument. The commands see only the FT_* calls and a clock, never which of the two answers.
#pragma once

#include <cstddef>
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
  std::size_t instruments = 1;      // --simulate-instruments
  bool realPace = false;            // --simulate-pace real
};

// Adds --simulate, --simulate-fault and --simulate-state to `app`; they count wherever they
// stand on the line.
void AddBackendOptions(CLI::App& app, BackendChoice& choice);

// Installs the chosen driver for every FT_* call while it lives. The simulated instrument is one
// loader at index 0 (or --simulate-instruments of them, at indices 0, 1, ...) that answers at
// once, on a clock that moves only when the link waits, so that a silent loader's time-outs cost
// no real time; with --simulate-pace real they take the time real ones take. Each one's memory
// comes from its state file and goes back there when the backend ends. One instrument claims its
// file at once; of several, each claims its own when it is first opened, so that runs for
// different instruments of the set can go on side by side.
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
  Clock::time_point started_{};
  std::unique_ptr<libftdi::ChipBus> bus_;
  std::unique_ptr<libftdi::ChipInspector> inspector_;
  libftdi::LibftdiBackend* chips_ = nullptr;  // driver_, when it is the FTDI chips
  std::unique_ptr<ft::Backend> driver_;
  std::unique_ptr<ft::ScopedBackend> installed_;
  // Claims instrument `k`'s state file and fills its memory from it; throws std::runtime_error
  // when another program holds the file or it cannot be read.
  void ClaimState(std::size_t k);

  std::vector<sim::SimulatedLoader*> simulatedLoaders_;
  std::string statePath_;
  std::vector<std::unique_ptr<sim::StateLock>> stateLocks_;  // by instrument; null: not claimed
};

}  // namespace vemrak::cli
