// "image build" and "image show": memory images without a device.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace vemrak::cli {

// Adds the "image" command with its subcommands to `app`; the one chosen on the command line
// leaves its work in `run`.
void AddImageCommands(CLI::App& app, CommandRun& run);

}  // namespace vemrak::cli
