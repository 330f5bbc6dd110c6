// The report of a set (--report): one record per instrument, each as a single instrument's
// report, and one per device that --device all left out, with why.
#pragma once

#include <string>
#include <vector>

#include "cli/device/instrument_set.h"
#include "cli/sets/set_outcome.h"

namespace vemrak::cli {

// Writes it at `path`; a report that cannot be written is one more line on standard error, and
// false.
bool WriteSetReport(const std::string& path, const std::string& command,
                    const std::vector<Ended>& ended, const std::vector<LeftOutDevice>& leftOut,
                    const std::string& result);

// Where a run writes its record when the set's run has gone before it: beside the set's report,
// named for the instrument ("set.json" and 1962042A: "set-1962042A.json"); empty without a
// report.
std::string ReportBeside(const std::string& report, const std::string& serial);

}  // namespace vemrak::cli
