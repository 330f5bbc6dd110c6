// What an instrument's run tells the set's run on its progress pipe, a line at a time: the state
// of a transfer ("progress"), and at its end the time it took on the instrument's own clock
// ("time").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/output/progress_display.h"

namespace vemrak::cli {

struct ProgressNews {
  std::optional<BarState> bar;
  std::optional<double> seconds;
};

// One line, without its newline; a line of another kind, or cut, tells nothing.
ProgressNews ParseProgressLine(const std::string& line);

// Bytes as they come from the pipe, handed on as whole lines.
class ProgressLines {
 public:
  std::vector<std::string> Take(const char* bytes, std::size_t count);

 private:
  std::string pending_;  // a line not yet whole
};

}  // namespace vemrak::cli
