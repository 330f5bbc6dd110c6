/*
 * Shows progress for several instruments at once and tabulates their results. Each Line holds one
 * instrument's transfer state and, once it ends, its result. In bar style, Update and End mark a
 * change and Draw rewrites the whole block: it moves the cursor up by the line count and
 * overwrites each line. Draws from Update are throttled to kRedrawInterval, while End and Finish
 * force one. In log style, Update prints a line when a new tenth is reached, and End prints the
 * result. ResultsTable builds the final aligned table on its own.
 */
#include "cli/output/instruments_display.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "cli/output/terminal_text.h"

namespace vemrak::cli {
namespace {

constexpr int kTenths = 10;
// Below this width the problem column is not worth breaking into.
constexpr int kNarrowestProblem = 20;
// CSI n F moves the cursor to the start of the line n lines up, back to the first line of the
// block.
constexpr char kCursorToLinesAbove[] = "\x1b[%zuF";
// Erases from the cursor to the end of the line, so a shorter new text leaves no remnant of the
// old one.
constexpr char kClearToLineEnd[] = "\x1b[K";

// Example: 17 of 40 pages gives 170 / 40 = 4. An unknown total (maxValue 0 or less) stays at tenth
// 0, so no log line is printed for it.
int TenthOf(const BarState& bar) {
  if (bar.maxValue <= 0) return 0;
  return static_cast<int>(bar.progress * kTenths / bar.maxValue);
}

}  // namespace

InstrumentsDisplay::InstrumentsDisplay(std::ostream& out, ProgressStyle style, int columns,
                                       const Clock& clock, std::vector<std::string> serials)
    : out_(out), style_(style), columns_(columns), clock_(clock) {
  for (std::string& serial : serials) {
    // The widest serial sets the padding so every bar starts in the same column.
    serialWidth_ = std::max(serialWidth_, serial.size());
    lines_.push_back({std::move(serial), {}, false, {}, 0});
  }
  // Draws the "waiting" block at once, so the cursor-up on the next draw has lines to go back
  // over.
  if (style_ == ProgressStyle::kBar) Draw(true);
}

std::string InstrumentsDisplay::Text(const Line& line) const {
  const std::string serial = Padded(line.serial, serialWidth_) + "  ";
  if (!line.result.empty()) {
    std::string text = serial + line.result;
    if (line.started)
      text += " (" + line.bar.label + ": " + std::to_string(line.bar.progress) + "/" +
              std::to_string(line.bar.maxValue) + " pages)";
    // An ended line is cut to columns - 1 characters so it never wraps: a wrapped line would take
    // two rows, and the cursor-up by the line count would land inside the block.
    return columns_ > 0 && static_cast<int>(text.size()) >= columns_
               ? text.substr(0, static_cast<std::size_t>(columns_ - 1))
               : text;
  }
  if (!line.started) return serial + "waiting";
  // With an 80-column terminal and an 8-character widest serial, the serial text takes 10 columns,
  // leaving 70 for the bar; room 0 tells BarText there is no limit.
  const int room = columns_ > 0 ? std::max(1, columns_ - static_cast<int>(serial.size())) : 0;
  return serial + BarText(line.bar, room);
}

void InstrumentsDisplay::Draw(bool force) {
  if (style_ != ProgressStyle::kBar) return;
  // An unforced draw is skipped when nothing changed or when the last draw was less than
  // kRedrawInterval ago.
  if (!force && (!changed_ || clock_.Now() - lastDrawn_ < kRedrawInterval)) return;
  // After the first draw the cursor sits below the block, so it moves up before overwriting.
  if (drawn_) {
    char up[32];
    std::snprintf(up, sizeof up, kCursorToLinesAbove, lines_.size());
    out_ << up;
  }
  for (const Line& line : lines_)
    out_ << "\r" << Text(line) << kClearToLineEnd << "\n";
  out_ << std::flush;
  drawn_ = true;
  changed_ = false;
  lastDrawn_ = clock_.Now();
}

void InstrumentsDisplay::Update(std::size_t i, const BarState& bar) {
  Line& line = lines_.at(i);
  // A new label starts a new transfer on this instrument, so its tenths are counted from 0 again
  // and logged anew.
  if (line.started && line.bar.label != bar.label) line.lastTenth = 0;
  line.bar = bar;
  line.started = true;
  changed_ = true;
  if (style_ == ProgressStyle::kBar) {
    Draw(false);
    return;
  }
  // A line at each tenth reached, as a single load's log has it.
  const int tenth = TenthOf(bar);
  if (tenth > line.lastTenth) {
    line.lastTenth = tenth;
    out_ << line.serial << ": " << LogLineText(bar) << "\n" << std::flush;
  }
}

void InstrumentsDisplay::End(std::size_t i, const std::string& result) {
  Line& line = lines_.at(i);
  line.result = result;
  changed_ = true;
  // The end is drawn at once, bypassing the throttle, so a result never waits for the next update.
  if (style_ == ProgressStyle::kBar)
    Draw(true);
  else
    out_ << line.serial << ": " << result << "\n" << std::flush;
}

void InstrumentsDisplay::Finish() {
  // Draws only when a throttled change is still pending.
  if (changed_) Draw(true);
}

std::string ResultsTable(const std::vector<InstrumentResult>& results, int columns) {
  // Each column starts as wide as its header word and grows to its widest value.
  std::size_t serial = std::string("serial").size();
  std::size_t result = std::string("result").size();
  std::size_t time = std::string("time").size();
  for (const InstrumentResult& row : results) {
    serial = std::max(serial, row.serial.size());
    result = std::max(result, row.result.size());
    time = std::max(time, SecondsText(row.seconds).size());
  }
  const auto rowText = [&](const std::string& a, const std::string& b, const std::string& c,
                           const std::string& d, const std::string& e) {
    // The device column is always 6 wide; the time column is padded on the left, so times line up
    // on the right.
    std::string text = Padded(a, serial) + "  " + Padded(b, 6) + "  " + Padded(c, result) + "  " +
                       std::string(time - std::min(time, d.size()), ' ') + d;
    if (e.empty()) return text + "\n";
    text += "  ";
    const std::size_t indent = text.size();
    // `indent` is where the problem column starts; `room` is what the terminal leaves it.
    const int room = columns - static_cast<int>(indent);
    // Too narrow a column for the problem: it follows as the terminal breaks it.
    if (columns <= 0 || room < kNarrowestProblem) return text + e + "\n";
    std::string wrapped = WrapWords(e, room);
    // After each line break the indent's spaces are inserted, and the search skips past them. With
    // indent 40, "a b\nc" becomes "a b\n", then 40 spaces, then "c".
    for (std::size_t at = 0; (at = wrapped.find('\n', at)) != std::string::npos; at += indent + 1)
      wrapped.insert(at + 1, indent, ' ');
    return text + wrapped + "\n";
  };
  std::string table = rowText("serial", "device", "result", "time", "problem");
  for (const InstrumentResult& row : results)
    table += rowText(row.serial, row.index >= 0 ? std::to_string(row.index) : "-", row.result,
                     SecondsText(row.seconds), row.problem);
  return table;
}

}  // namespace vemrak::cli
