// A run of the tool that another run started for one instrument of a set (--device given several
// times, or --device all). The starting run hands over, in the environment, the instrument as
// --device names it, where its report goes, and the descriptor that takes its progress lines.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace vemrak::cli {

inline constexpr char kInstrumentVariable[] = "VEMRAK2_INSTRUMENT";
inline constexpr char kInstrumentReportVariable[] = "VEMRAK2_INSTRUMENT_REPORT";
inline constexpr char kProgressFdVariable[] = "VEMRAK2_PROGRESS_FD";

struct InstrumentChild {
  std::string device;  // as --device takes it
  std::string report;  // empty: no report
  int progressFd = -1;
};

// What the starting run handed over, or nothing when this run is no such child.
const std::optional<InstrumentChild>& ThisInstrumentChild();

// Where the report goes: `given` (--report), or in a run for one instrument of a set, where the
// starting run collects it.
std::string ReportPath(const std::string& given);

// The stream that takes this child's progress lines, or null when there is none.
std::ostream* ProgressRelay();

}  // namespace vemrak::cli
