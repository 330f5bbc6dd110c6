// The commands that read what the instrument holds without writing to it: contents, verify and
// dump.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/device/device_backend.h"

namespace vemrak::cli {

void AddMemoryCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice);

}  // namespace vemrak::cli
