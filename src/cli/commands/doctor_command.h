// vemrak2 doctor: why the instrument cannot be reached, and what to type to fix it.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/device/device_backend.h"

namespace vemrak::cli {

// Adds the doctor command to `app`; when chosen it leaves its work in `run`.
void AddDoctorCommand(CLI::App& app, CommandRun& run, const BackendChoice& choice);

}  // namespace vemrak::cli
