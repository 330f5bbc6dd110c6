/*
 * Builds the driver the device commands talk through, as the command line chooses. With --simulate
 * it is a simulated instrument on a manual clock, carrying the faults asked for; otherwise it is
 * the libftdi driver on the steady clock. AddBackendOptions registers the two options.
 * DeviceBackend turns the parsed choice into a clock, a driver and an installed backend, which its
 * members own together.
 */
#include "cli/device_backend.h"

#include "cli/command.h"
#include "cli/simulated_faults.h"
#include "platform/libftdi/ftdi_backend.h"
#include "platform/libftdi/libftdi_bus.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"

namespace vemrak::cli {
namespace {

// A fixed seed gives the simulated loader the same session keys on every run.
constexpr std::uint32_t kSimulatedLoaderSeed = 1;

// Applies each fault text to one SimulatedFaults in order, so later texts add to what earlier ones
// set; the first text that reports a problem ends the command with that problem.
SimulatedFaults ParseFaults(const std::vector<std::string>& texts) {
  SimulatedFaults faults;
  for (const std::string& text : texts) {
    if (const std::string problem = AddSimulatedFault(text, faults); !problem.empty())
      throw CommandFailure("--simulate-fault: " + problem);
  }
  return faults;
}

void AttachSimulatedDevices(sim::SimBackend& instrument, const SimulatedFaults& faults) {
  // With noDevice nothing is attached at all; a foreign device, when asked for, is added before
  // the loader.
  if (faults.noDevice) return;
  if (faults.foreignDevice) instrument.AddSilentDevice();
  sim::SimulatedLoader& loader = instrument.Loader(instrument.AddLoader(kSimulatedLoaderSeed));
  if (faults.pageSize) loader.SetPageSize(*faults.pageSize);
  loader.Faults() = faults.loader;
}

}  // namespace

void AddBackendOptions(CLI::App& app, BackendChoice& choice) {
  CLI::Option* simulate = app.add_flag(
      "--simulate", choice.simulate,
      "Talk to a simulated instrument instead of the FTDI devices: one loader at index 0. Its "
      "memory lasts for this one run only, so a load followed by a separate info or screen sees "
      "a fresh instrument. Times shown are the simulated instrument's own");
  const CLI::Validator fault(
      [](std::string& text) {
        // A throwaway SimulatedFaults lets parsing report its problem text (empty when accepted)
        // without keeping any state.
        SimulatedFaults scratch;
        return AddSimulatedFault(text, scratch);
      },
      "FAULT");
  app.add_option("--simulate-fault", choice.faults,
                 "Make the simulated instrument misbehave; repeat the option or separate faults "
                 "by commas. FAULT is one of:\n" +
                     SimulatedFaultList())
      ->check(fault)
      ->delimiter(',')
      ->allow_extra_args(false)
      ->needs(simulate);
}

DeviceBackend::DeviceBackend(const BackendChoice& choice) {
  if (choice.simulate) {
    const SimulatedFaults faults = ParseFaults(choice.faults);
    clock_ = std::make_unique<ManualClock>();
    auto instrument = std::make_unique<sim::SimBackend>(*clock_);
    instrument->SetTrafficLogging(false);
    instrument->SetPacing(sim::Pacing::Off());
    AttachSimulatedDevices(*instrument, faults);
    driver_ = std::move(instrument);
  } else {
    clock_ = std::make_unique<SteadyClock>();
    bus_ = std::make_unique<libftdi::LibftdiBus>();
    driver_ = std::make_unique<libftdi::LibftdiBackend>(*bus_, *clock_);
  }
  // Installed last, once clock_ and driver_ exist, since the scoped backend is given the driver.
  installed_ = std::make_unique<ft::ScopedBackend>(*driver_);
}

DeviceBackend::~DeviceBackend() = default;

}  // namespace vemrak::cli
