// "sequence": a measurement program of one of the standard arrays, written as a program file.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace vemrak::cli {

void AddSequenceCommand(CLI::App& app, CommandRun& run);

}  // namespace vemrak::cli
