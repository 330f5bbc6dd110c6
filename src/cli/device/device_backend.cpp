#include "cli/device/device_backend.h"

#include <signal.h>

#include <iostream>

#include "cli/command.h"
#include "cli/device/instrument_child.h"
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
// The latency timer the real backend sets on the chip, for instruments paced as real ones.
constexpr std::chrono::milliseconds kRealLatencyTimer{1};
// Enough for a hub full of instruments; the serial numbers stay distinct up to here.
constexpr std::size_t kMaxSimulatedInstruments = 64;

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
                     StateDefaultText() +
                     "); instrument K of several keeps its own beside it, "
                     "named with -K before the extension")
      ->needs(simulate);
  app.add_option("--simulate-instruments", choice.instruments,
                 "Attach this many simulated instruments, at indices 0, 1, ..., with serial "
                 "numbers of their own (1962042A, 1962042B, ...) and a memory each")
      ->check(CLI::Range(std::size_t{1}, kMaxSimulatedInstruments))
      ->needs(simulate);
  app.add_option_function<std::string>(
         "--simulate-pace",
         [&choice](const std::string& pace) { choice.realPace = pace == "real"; },
         "off (the default): the simulated instruments answer at once, on their own clock; real: "
         "they take the time real ones take (1,000,000 baud, the chip's 1 ms latency timer, USB "
         "frames), so that times, rates and the time left are real")
      ->check(CLI::IsMember({"off", "real"}))
      ->needs(simulate);
  // A fault given for an instrument beyond the last is a mistake on the line: said before anything
  // runs.
  app.parse_complete_callback([&choice] {
    if (!choice.simulate) return;
    try {
      sim::ParseFaults(choice.faults, 0, choice.instruments);
    } catch (const std::invalid_argument& error) {
      throw CLI::ValidationError(error.what());
    }
  });
}

DeviceBackend::DeviceBackend(const BackendChoice& choice) {
  if (choice.simulate) {
    if (choice.realPace)
      clock_ = std::make_unique<SteadyClock>();
    else
      clock_ = std::make_unique<ManualClock>();
    auto instrument = std::make_unique<sim::SimBackend>(*clock_);
    instrument->SetTrafficLogging(false);
    instrument->SetPacing(choice.realPace ? sim::Pacing::Chip(kRealLatencyTimer)
                                          : sim::Pacing::Off());
    simulatedLoaders_ = sim::AttachSimulatedDevices(*instrument, choice.faults, choice.instruments,
                                                    kSimulatedLoaderSeed);
    // Ctrl+C at a terminal reaches the foreground process group: for a run of a set, which has a
    // group of its own, that is the run that started it.
    if (const auto& child = ThisInstrumentChild())
      for (sim::SimulatedLoader* loader : simulatedLoaders_)
        loader->Faults().interrupt = [parent = child->parent] {
          ::kill(static_cast<pid_t>(parent), SIGINT);
        };
    statePath_ = choice.state.empty() ? sim::DefaultStatePath() : choice.state;
    stateLocks_.resize(simulatedLoaders_.size());
    if (simulatedLoaders_.size() == 1) {
      ClaimState(0);
    } else if (!simulatedLoaders_.empty()) {
      sim::SimBackend& bus = *instrument;
      bus.SetOpenCheck([this, &bus](int slot) -> std::string {
        if (bus.Kind(slot) != sim::DeviceKind::kLoader) return {};
        for (std::size_t k = 0; k < simulatedLoaders_.size(); ++k) {
          if (simulatedLoaders_[k] != &bus.Loader(slot) || stateLocks_[k]) continue;
          try {
            ClaimState(k);
          } catch (const std::runtime_error& error) {
            return error.what();
          }
        }
        return {};
      });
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
  started_ = clock_->Now();
}

void DeviceBackend::ClaimState(std::size_t k) {
  if (statePath_.empty()) return;
  const std::string path = sim::InstrumentStatePath(statePath_, k);
  auto lock = std::make_unique<sim::StateLock>(path);
  sim::LoadState(path, *simulatedLoaders_[k]);
  stateLocks_[k] = std::move(lock);
}

// The chips go back to the kernel's serial driver before the command's last line is printed; a
// simulated instrument keeps its memory for the next run.
DeviceBackend::~DeviceBackend() {
  // A run for one instrument of a set tells the run that started it how long it took, on the
  // instrument's own clock.
  if (std::ostream* relay = ProgressRelay())
    *relay << "time\t" << std::chrono::duration<double>(clock_->Now() - started_).count() << "\n"
           << std::flush;
  installed_.reset();
  if (chips_ != nullptr) {
    for (const std::string& failure : chips_->GiveBackChips())
      std::cerr << failure << "\n";
  }
  for (std::size_t k = 0; k < stateLocks_.size(); ++k) {
    if (!stateLocks_[k]) continue;
    try {
      sim::SaveState(sim::InstrumentStatePath(statePath_, k), *simulatedLoaders_[k]);
    } catch (const std::exception& error) {
      std::cout << std::flush;
      std::cerr << "warning: " << error.what() << "\n";
    }
  }
}

}  // namespace vemrak::cli
