// What a command on a set of instruments shows while they run side by side and when they have
// ended: on a terminal one bar per instrument, its serial number first, redrawn in place; in a
// log a line per instrument at every tenth of a transfer; at the end a table of the results.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "cli/output/progress_display.h"
#include "platform/clock.h"

namespace vemrak::cli {

class InstrumentsDisplay {
 public:
  // One line for each serial number, in that order. `columns`: the terminal's width, 0 for none.
  InstrumentsDisplay(std::ostream& out, ProgressStyle style, int columns, const Clock& clock,
                     std::vector<std::string> serials);
  InstrumentsDisplay(const InstrumentsDisplay&) = delete;
  InstrumentsDisplay& operator=(const InstrumentsDisplay&) = delete;

  // The transfer under way on instrument `i`.
  void Update(std::size_t i, const BarState& bar);
  // Instrument `i` has ended with `result` ("verified", "failed").
  void End(std::size_t i, const std::string& result);
  // Draws what has not been drawn yet; on a terminal the lines stay, the cursor below them.
  void Finish();

 private:
  struct Line {
    std::string serial;
    BarState bar;
    bool started = false;
    std::string result;  // once ended
    int lastTenth = 0;   // in a log: the last tenth of the transfer told
  };

  std::string Text(const Line& line) const;
  void Draw(bool force);

  std::ostream& out_;
  ProgressStyle style_;
  int columns_;
  const Clock& clock_;
  std::vector<Line> lines_;
  std::size_t serialWidth_ = 0;
  bool drawn_ = false;
  bool changed_ = false;
  Clock::time_point lastDrawn_{};
};

// How one instrument's run ended, for the table.
struct InstrumentResult {
  std::string serial;
  int index = -1;      // the FTDI device
  std::string result;  // "verified", "same", "differs", "failed", "done"
  double seconds = 0.0;
  std::string problem;  // the first problem's sentence; empty when it succeeded
};

// A table of serial, device, result, time and problem, a header line first. On a terminal
// `columns` wide, a long problem breaks between words and goes on under its column.
std::string ResultsTable(const std::vector<InstrumentResult>& results, int columns = 0);

}  // namespace vemrak::cli
