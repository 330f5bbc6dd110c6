// Watching the runs of a set while they go on: their progress lines, their ends, and a stop
// request to the set's run (SIGINT, SIGTERM), which is passed on to every run once.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "cli/output/instruments_display.h"
#include "cli/sets/run_progress.h"
#include "cli/sets/run_start.h"
#include "platform/clock.h"

namespace vemrak::cli {

// One instrument's run, from its start to its end.
struct RunState {
  RunProcess process;  // pid -1: never started
  ProgressLines lines;
  bool exited = false;
  int status = -1;                // its exit status; -1 when a signal ended it
  int signal = 0;                 // the signal that ended it; 0 when it exited
  std::optional<double> seconds;  // on the instrument's own clock, as the run tells
  Clock::time_point started{};
  Clock::time_point ended{};
  bool told = false;  // its end was handed on

  bool Started() const { return process.pid > 0; }
};

// Waits until every started run has ended and told all, drawing what each says on `display`.
// `onEnd(i)` runs once as run `i` ends.
void Supervise(std::vector<RunState>& runs, InstrumentsDisplay& display, const Clock& clock,
               const std::function<void(std::size_t)>& onEnd);

// Asks every started run that has not ended to stop at its next safe point.
void StopRuns(std::vector<RunState>& runs, int signal);

}  // namespace vemrak::cli
