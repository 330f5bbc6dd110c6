// The commands that work on the instrument: devices, info, load, erase, reset and screen. Each
// talks to the driver that `choice` names, without knowing which one it is.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/device/device_backend.h"

namespace vemrak::cli {

// Adds the device commands to `app`; the one chosen on the command line leaves its work in `run`.
// `choice` is read when the command runs, after the whole line has been parsed.
void AddDeviceCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice);

}  // namespace vemrak::cli
