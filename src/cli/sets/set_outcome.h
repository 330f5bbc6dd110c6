// How each instrument of a set ended, and what the set's run says of them all: the summary after
// the table, and the sentence on a stop that names what was complete, interrupted or untouched.
#pragma once

#include <QJsonObject>

#include <optional>
#include <string>
#include <vector>

#include "cli/device/instrument_set.h"
#include "cli/output/instruments_display.h"
#include "cli/sets/supervision.h"

namespace vemrak::cli {

// Results of a set beside those a run reports ("verified", "same", "differs", "failed", "done").
inline constexpr char kInterruptedResult[] = "interrupted";
inline constexpr char kUntouchedResult[] = "untouched";

struct Ended {
  InstrumentResult result;
  bool serialKnown = true;            // false: result.serial is the table's "device N"
  std::optional<QJsonObject> record;  // the run's own record, where it wrote one
};

// A run that ended: its record, exit and standard error say how.
Ended EndOf(const Instrument& instrument, const RunState& run, bool recorded);

// An instrument whose loader did not answer: failed without a run.
Ended NotRun(const Instrument& instrument);

// An instrument left untouched: its run was never started, for `why`.
Ended Untouched(const Instrument& instrument, const std::string& why);

// Whether the instrument did all it was asked to.
bool Complete(const InstrumentResult& result);

// "3 instruments: 2 verified, 1 failed; 1 FTDI device left out."
std::string SetSummary(const std::vector<InstrumentResult>& results, std::size_t leftOut);

// What a set stopped by SIGINT or SIGTERM did: "vemrak2 load was interrupted by the user
// (Ctrl+C): complete: A; interrupted: B (...); untouched: C."
std::string StopSentence(const std::string& command, int signal,
                         const std::vector<InstrumentResult>& results);

}  // namespace vemrak::cli
