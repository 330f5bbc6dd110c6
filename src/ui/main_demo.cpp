// vemrak2-loader-demo: the window on a simulated instrument that answers at the real line rate,
// so that a new user can see the loader appear and try every operation without hardware, and,
// with --simulate-fault, see how the window shows each failure.
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <QCoreApplication>
#include <QMetaObject>

#include "platform/clock.h"
#include "platform/termination.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"
#include "sim/simulated_faults.h"
#include "sim/simulated_state.h"
#include "ui/application.h"

using namespace std::chrono_literals;

namespace {

// The latency timer that the real backend sets on the chip.
constexpr std::chrono::milliseconds kLatencyTimer{1ms};
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "The Vemrak2 protocol loader window on a simulated instrument. Options that are not "
      "listed here go to Qt (for example -platform offscreen).",
      "vemrak2-loader-demo"};
  std::vector<std::string> faults;
  vemrak::sim::AddSimulatedFaultOption(app, faults);
  std::string state = vemrak::sim::DefaultStatePath();
  app.add_option("--simulate-state", state,
                 "File that keeps the simulated instrument's memory between runs, shared with "
                 "'vemrak2 --simulate'")
      ->capture_default_str();
  app.allow_extras();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? 0 : kExitUsage;
  }

  // Qt sees the program name and what the demo did not take, in their order.
  std::vector<std::string> rest = app.remaining();
  std::vector<char*> qtArguments{argv[0]};
  for (std::string& argument : rest)
    qtArguments.push_back(argument.data());
  qtArguments.push_back(nullptr);
  int qtCount = static_cast<int>(qtArguments.size()) - 1;

  vemrak::SteadyClock clock;
  vemrak::sim::SimBackend instrument(clock);
  instrument.SetTrafficLogging(false);
  instrument.SetPacing(vemrak::sim::Pacing::Chip(kLatencyTimer));
  std::vector<vemrak::sim::SimulatedLoader*> loaders;
  try {
    loaders = vemrak::sim::AttachSimulatedDevices(instrument, faults, 1, std::nullopt);
  } catch (const std::invalid_argument& error) {
    // The window has one instrument: "1:silent" names none.
    std::cerr << error.what() << "\n";
    return kExitUsage;
  }
  vemrak::sim::SimulatedLoader* loader = loaders.empty() ? nullptr : loaders.front();
  const bool remembered = loader != nullptr && !state.empty();
  std::unique_ptr<vemrak::sim::StateLock> lock;
  try {
    if (remembered) lock = std::make_unique<vemrak::sim::StateLock>(state);
  } catch (const std::runtime_error& error) {
    // Another program uses the instrument: the window says so and starts without it, so that
    // neither undoes the other's load.
    std::cerr << error.what() << "\n";
    RunLoaderApplication(qtCount, qtArguments.data(), nullptr, error.what());
    return kExitFailure;
  }
  int status = kExitFailure;
  try {
    // Ctrl+C, SIGTERM or a closed terminal close the window like its close box, so that the
    // simulated memory is saved as it is on closing.
    const vemrak::TerminationGuard guard(
        [] {
          if (QCoreApplication* application = QCoreApplication::instance())
            QMetaObject::invokeMethod(application, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        true);
    if (remembered) vemrak::sim::LoadState(state, *loader);
    status = RunLoaderApplication(qtCount, qtArguments.data(), &instrument, {},
                                  SimulatedInstrumentNote{remembered ? state : std::string()});
    if (remembered) vemrak::sim::SaveState(state, *loader);
  } catch (const std::runtime_error& error) {
    std::cerr << error.what() << "\n";
    return kExitFailure;
  }
  vemrak::TerminationGuard::EndBySignal();
  return status;
}
