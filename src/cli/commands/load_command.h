// The load command: program files or a prebuilt image written into the instrument, read back
// and compared, with a record of it on request.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/device/device_backend.h"

namespace vemrak::cli {

void AddLoadCommand(CLI::App& app, CommandRun& run, const BackendChoice& choice);

}  // namespace vemrak::cli
