// A run of the tool that another run started for one instrument of a set (--device given several
// times, or --device all). The starting run hands over the instrument as --device names it, where
// its report goes, and a token, on a pipe at kHandoverDescriptor; the environment carries the
// same token alone. A variable left in a user's environment therefore makes no process a run of a
// set: without the pipe that holds its token it is ignored, and --device and --report hold.
#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace vemrak::cli {

inline constexpr char kRunVariable[] = "VEMRAK2_RUN";
// The descriptors a run of a set is given: its progress lines go out on the first, its handover
// comes in on the second.
inline constexpr int kProgressDescriptor = 3;
inline constexpr int kHandoverDescriptor = 4;

struct InstrumentChild {
  std::string device;  // as --device takes it
  std::string report;  // empty: no report
  // Where the run writes its record too when the starting run has gone (killed, say): beside the
  // set's report, named for the instrument; empty when the set writes no report.
  std::string besideReport;
  long parent = 0;  // the starting run's process
  int progressFd = -1;
};

// A token that no one can guess, for one run.
std::string NewRunToken();

// What the starting run writes into the handover pipe of a run.
std::string HandoverText(const std::string& token, const InstrumentChild& child);

// The run that `text` hands over when it carries `token`; nothing otherwise.
std::optional<InstrumentChild> ParseHandover(const std::string& token, const std::string& text);

// What the starting run handed over, or nothing when this run is no such child.
const std::optional<InstrumentChild>& ThisInstrumentChild();

// Where the report goes: `given` (--report), or in a run for one instrument of a set, where the
// starting run collects it.
std::string ReportPath(const std::string& given);

// In a run for one instrument of a set whose starting run has gone, where its record goes so
// that it is not lost; empty otherwise.
std::string ReportBesideSet();

// The stream that takes this child's progress lines, or null when there is none.
std::ostream* ProgressRelay();

}  // namespace vemrak::cli
