// The examples at the end of each command's --help.
#pragma once

#include <CLI/CLI.hpp>

namespace vemrak::cli {

// Ends the help of `app` and of every command under it with its examples.
void AddExamples(CLI::App& app);

}  // namespace vemrak::cli
