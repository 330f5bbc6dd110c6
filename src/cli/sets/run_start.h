// Starting the tool's own command line again for one instrument of a set: a process of its own,
// in a process group of its own so that a stop reaches it once, from the set's run, and a closed
// terminal not at all.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

#include "cli/device/instrument_set.h"

namespace vemrak::cli {

// One instrument's run of the tool, as started.
struct RunProcess {
  pid_t pid = -1;
  int progress = -1;  // the read end of its progress pipe, closed on exec
  std::string out;    // where its standard output and error go
  std::string err;
  std::string report;  // its record, for the commands that write one; empty otherwise
};

// Starts the run for `instrument`, the `number`-th of the set, its files in `folder`. With
// `recorded` it writes a record, and `besideReport` names where it writes it too when this run
// has gone before it ends. Throws CommandFailure when it cannot be started; nothing of it is left
// running then.
RunProcess StartRun(const Instrument& instrument, const std::string& folder, std::size_t number,
                    bool recorded, const std::string& besideReport);

}  // namespace vemrak::cli
