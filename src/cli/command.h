// How the tool's subcommands hand their work to main: parsing picks one command, which then runs.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vemrak::cli {

// Runs the chosen command and returns its exit status. Errors are thrown as rtl::Exception or
// CommandFailure.
using CommandRun = std::function<int()>;

// The tool's own command line, as main received it: a command on a set of instruments runs the
// tool once per instrument with it.
inline std::vector<std::string>& CommandLine() {
  static std::vector<std::string> line;
  return line;
}

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// An operation that did not succeed, with one sentence for the user on what happened and what to
// do about it.
class CommandFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A stop request (Ctrl+C, SIGTERM) that the command has described in full: what was complete and
// what was not. Printed as it is, in place of the general sentence on an interrupted command.
class CommandStopped : public CommandFailure {
 public:
  using CommandFailure::CommandFailure;
};

}  // namespace vemrak::cli
