// A command on a set of instruments (--device given several times, or --device all): each
// instrument runs in a run of the tool of its own, side by side, so that one instrument's failure
// or hang neither stops nor delays the others, and each keeps the chip, the session and the
// simulated state it uses to itself.
#pragma once

#include <string>
#include <vector>

#include "cli/device/device_backend.h"
#include "cli/device/device_session.h"

namespace vemrak::cli {

struct SetRun {
  std::string command;  // "load", "verify", "contents", "info", "erase"
  DeviceSet devices;
  std::string report;        // --report: one record per instrument, under "instruments"
  bool recorded = false;     // each instrument's run writes a record (load, verify)
  bool showsOutput = false;  // what each instrument's run prints is the point (info, contents)
  // With --json: standard output holds one JSON array of what each instrument's run printed,
  // and the bars and the table go to standard error.
  bool json = false;
};

// Finds the instruments of the set, runs the command once for each, shows their progress and a
// table of the results. Exit status 0 only when every instrument succeeded.
int RunOnInstruments(const BackendChoice& choice, const SetRun& run);

}  // namespace vemrak::cli
