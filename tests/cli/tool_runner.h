// Runs the built tool as a user would, its output going to files (so that it is no terminal), and
// hands back its exit status and what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/child_process.h"

namespace vemrak::testing {

using ToolOutcome = ChildOutcome;

inline std::string ReadAll(const std::string& path) {
  return ReadWholeFile(path);
}

// Runs `tool` with `arguments`; its standard output and error are kept in `logs`.
inline ToolOutcome RunTool(const std::string& tool, std::vector<std::string> arguments,
                           const TempFolder& logs) {
  arguments.insert(arguments.begin(), tool);
  return RunChild(std::move(arguments), logs);
}

}  // namespace vemrak::testing
