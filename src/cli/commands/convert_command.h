// "convert": measurement programs between the field's formats (the unified data format of BERT
// and pyGIMLi, CSV rows) and program files.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/command.h"

namespace vemrak::cli {

void AddConvertCommand(CLI::App& app, CommandRun& run);

}  // namespace vemrak::cli
