// vemrak2: the loader's command-line tool. Each command group lives in a unit of its own and
// registers its subcommands here.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/command_examples.h"
#include "cli/commands/check_command.h"
#include "cli/commands/convert_command.h"
#include "cli/commands/device_commands.h"
#include "cli/commands/doctor_command.h"
#include "cli/commands/image_commands.h"
#include "cli/commands/load_command.h"
#include "cli/commands/memory_commands.h"
#include "cli/commands/plot_command.h"
#include "cli/commands/sequence_command.h"
#include "cli/device/device_backend.h"
#include "cli/device/instrument_child.h"
#include "cli/output/error_text.h"
#include "cli/output/usage_errors.h"
#include "platform/rtl/application.h"
#include "platform/rtl/errors.h"
#include "platform/termination.h"

namespace {

// The name of the command the line chose, as far as it went: "load", "image build".
std::string ChosenCommand(const CLI::App& app) {
  std::string name;
  for (std::vector<CLI::App*> chosen = app.get_subcommands(); !chosen.empty();
       chosen = chosen.front()->get_subcommands())
    name += (name.empty() ? "" : " ") + chosen.front()->get_name();
  return name;
}

// Errors read as the window's standard error box shows them, behind their place in a program
// file where one is known.
int RunReportingErrors(const vemrak::cli::CommandRun& run, const std::string& command) {
  try {
    return run();
  } catch (const std::exception& error) {
    vemrak::cli::PrintFailure(error, command);
  }
  return vemrak::cli::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Vemrak2 protocol loader", "vemrak2"};
  app.require_subcommand(1);
  app.failure_message(vemrak::cli::UsageErrorText);
  app.set_version_flag("--version", std::string("vemrak2 ") + VEMRAK_VERSION);
  // The global options may also follow the subcommand; subcommands added later inherit this.
  app.fallthrough();
  vemrak::OutliveTerminal();
  vemrak::cli::CommandLine().assign(argv, argv + argc);
  // Whether this is a run of an instrument set is settled first, while the descriptor of its
  // handover can be nothing but what the starting run gave it.
  vemrak::cli::ThisInstrumentChild();
  vemrak::cli::CommandRun run;
  vemrak::cli::BackendChoice backend;
  vemrak::cli::AddBackendOptions(app, backend);
  vemrak::cli::AddDeviceCommands(app, run, backend);
  vemrak::cli::AddDoctorCommand(app, run, backend);
  vemrak::cli::AddLoadCommand(app, run, backend);
  vemrak::cli::AddMemoryCommands(app, run, backend);
  vemrak::cli::AddImageCommands(app, run);
  vemrak::cli::AddSequenceCommand(app, run);
  vemrak::cli::AddCheckCommand(app, run);
  vemrak::cli::AddConvertCommand(app, run);
  vemrak::cli::AddPlotCommand(app, run);
  vemrak::cli::AddExamples(app);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    const int status = app.exit(error);
    return status == 0 ? vemrak::cli::kExitSuccess : vemrak::cli::kExitUsage;
  }
  int status = vemrak::cli::kExitFailure;
  {
    // Ctrl+C and SIGTERM end the command at its next driver call, so that the chips it took are
    // given back on the way out.
    const vemrak::TerminationGuard guard;
    status = RunReportingErrors(run, ChosenCommand(app));
  }
  // Ending by the signal skips the streams' own flushing at exit.
  std::cout << std::flush;
  vemrak::TerminationGuard::EndBySignal();
  return status;
}
