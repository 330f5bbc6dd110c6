// How the tool's subcommands hand their work to main: parsing picks one command, which then runs.
#pragma once

#include <functional>

namespace vemrak::cli {

// Runs the chosen command and returns its exit status. Errors are thrown as rtl::Exception.
using CommandRun = std::function<int()>;

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace vemrak::cli
