// "plot": a picture of a program file, PNG or SVG by the picture's extension.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace vemrak::cli {

void AddPlotCommand(CLI::App& app, CommandRun& run);

}  // namespace vemrak::cli
