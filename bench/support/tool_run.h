// The built command-line tool run as a user runs it, in a process of its own, with what the
// system accounts to that process.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace vemrak::bench {

struct ChildRun {
  bool ok = false;  // it exited with status 0
  double peakMiB = 0;
  std::chrono::microseconds cpu{};
};

// Runs `program` with `arguments` and waits for it; its standard output goes to /dev/null, and
// its standard error too when `quiet`.
ChildRun RunTool(const std::string& program, const std::vector<std::string>& arguments,
                 bool quiet = false);

}  // namespace vemrak::bench
