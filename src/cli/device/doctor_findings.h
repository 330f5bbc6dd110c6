// What 'vemrak2 doctor' says about each FTDI device and the machine: facts, and problems each
// with the one command that fixes it.
#pragma once

#include <string>
#include <vector>

#include "cli/device/loader_search.h"
#include "platform/desk_facts.h"

namespace vemrak::cli {

struct Finding {
  enum class Kind { kFact, kProblem };
  Kind kind = Kind::kFact;
  std::string text;  // a problem reads "WHAT; fix: COMMAND"

  bool operator==(const Finding&) const = default;
};

// The device's names, the driver that has it, who holds its serial port, whether this user may
// open it, its latency timer and whether a loader answers, with the problems found on the way.
std::vector<Finding> DeviceFindings(const DeviceReport& report, const DeskFacts& desk);

// Our udev rule and the programs that take serial devices for themselves.
std::vector<Finding> DeskFindings(const DeskFacts& desk);

// The last line: which loader can be reached, or that none can.
std::string VerdictText(const std::vector<DeviceReport>& reports, int problems);

// The first device whose loader answered in full, or -1.
int ReachableLoader(const std::vector<DeviceReport>& reports);

}  // namespace vemrak::cli
