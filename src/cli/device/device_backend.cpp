#include "cli/device/device_backend.h"

#include <iostream>

#include "cli/command.h"
#include "platform/libftdi/chip_inspector.h"
#include "platform/libftdi/ftdi_backend.h"
#include "platform/libftdi/libftdi_bus.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"
#include "sim/simulated_faults.h"
#include "sim/simulated_state.h"

namespace vemrak::cli {
namespace {

// A fixed seed gives the simulated loader the same session keys on every run.
constexpr std::uint32_t kSimulatedLoaderSeed = 1;

std::string StateDefaultText() {
  const std::string path = sim::DefaultStatePath();
  return path.empty() ? "none, as neither XDG_STATE_HOME nor HOME is set" : path;
}

}  // namespace

void AddBackendOptions(CLI::App& app, BackendChoice& choice) {
  CLI::Option* simulate = app.add_flag(
      "--simulate", choice.simulate,
      "Talk to a simulated instrument instead of the FTDI devices: one loader at index 0, whose "
      "memory is kept between runs (see --simulate-state). Times shown are the simulated "
      "instrument's own");
  sim::AddSimulatedFaultOption(app, choice.faults)->needs(simulate);
  app.add_option("--simulate-state", choice.state,
                 "File that keeps the simulated instrument's memory between runs (default: " +
                     StateDefaultText() + ")")
      ->needs(simulate);
}

DeviceBackend::DeviceBackend(const BackendChoice& choice) {
  if (choice.simulate) {
    const sim::SimulatedFaults faults = sim::ParseFaults(choice.faults);
    clock_ = std::make_unique<ManualClock>();
    auto instrument = std::make_unique<sim::SimBackend>(*clock_);
    instrument->SetTrafficLogging(false);
    instrument->SetPacing(sim::Pacing::Off());
    simulatedLoader_ = sim::AttachSimulatedDevices(*instrument, faults, kSimulatedLoaderSeed);
    statePath_ = choice.state.empty() ? sim::DefaultStatePath() : choice.state;
    if (simulatedLoader_ != nullptr && !statePath_.empty()) {
      stateLock_ = std::make_unique<sim::StateLock>(statePath_);
      sim::LoadState(statePath_, *simulatedLoader_);
    }
    driver_ = std::move(instrument);
  } else {
    clock_ = std::make_unique<SteadyClock>();
    bus_ = std::make_unique<libftdi::LibftdiBus>();
    inspector_ = std::make_unique<libftdi::SystemChipInspector>(*clock_);
    auto chips = std::make_unique<libftdi::LibftdiBackend>(*bus_, *inspector_, *clock_);
    chips_ = chips.get();
    driver_ = std::move(chips);
  }
  installed_ = std::make_unique<ft::ScopedBackend>(*driver_);
}

// The chips go back to the kernel's serial driver before the command's last line is printed; a
// simulated instrument keeps its memory for the next run.
DeviceBackend::~DeviceBackend() {
  installed_.reset();
  if (chips_ != nullptr) {
    for (const std::string& failure : chips_->GiveBackChips())
      std::cerr << failure << "\n";
  }
  if (simulatedLoader_ == nullptr || statePath_.empty()) return;
  try {
    sim::SaveState(statePath_, *simulatedLoader_);
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "warning: " << error.what() << "\n";
  }
}

}  // namespace vemrak::cli
