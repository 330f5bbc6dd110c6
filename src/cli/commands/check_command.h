// "check": every problem of program files, and what their memory image would be.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace vemrak::cli {

void AddCheckCommand(CLI::App& app, CommandRun& run);

}  // namespace vemrak::cli
