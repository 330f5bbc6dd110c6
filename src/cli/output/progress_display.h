// The page transfers' progress for a person at a terminal: a bar redrawn in place with pages,
// percentage, elapsed time, rate and time left, kept within the terminal's width; or, when the
// output goes to a file or a pipe, a plain line at every tenth of the way.
#pragma once

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "core/link/progress_sink.h"
#include "platform/clock.h"

namespace vemrak::cli {

using namespace std::chrono_literals;

// kRelay: machine lines for the run that started this one for an instrument of a set, which
// draws the bars ("progress<TAB>label<TAB>done<TAB>pages<TAB>seconds<TAB>page bytes").
enum class ProgressStyle { kBar, kLines, kRelay };

// kBar when the file descriptor is a terminal, kLines otherwise.
ProgressStyle StyleFor(int descriptor);

// A bar is redrawn at least this often while pages come in, and at every new percent.
inline constexpr std::chrono::milliseconds kRedrawInterval{100ms};

// One transfer's state as a bar shows it.
struct BarState {
  std::string label;
  long progress = 0;
  long maxValue = 0;
  Clock::duration elapsed{};
  std::size_t pageBytes = 0;  // 0 while not known: no rate and no time left
};

// A bar's line without its carriage return, filling `columns` (0: no limit, a bar of 30 cells).
std::string BarText(const BarState& state, int columns);

// A log's line for a transfer, without its line end: "Writing: 4/40 pages (10%), 0.5 s".
std::string LogLineText(const BarState& state);

// "13.4 s".
std::string SecondsText(double seconds);

// `text` with spaces after it up to `width`.
std::string Padded(std::string text, std::size_t width);

class ProgressDisplay final : public ProgressSink {
 public:
  // `columns`: the terminal's width, 0 for no limit.
  ProgressDisplay(std::ostream& out, ProgressStyle style, const Clock& clock, int columns = 0);
  // Ends a bar line left open, so that what is printed next starts on a line of its own.
  ~ProgressDisplay() override;
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  // Starts showing a new transfer under `label`, ending the previous one first; its elapsed time
  // counts from now.
  void Begin(std::string label);
  // Shows where the current transfer ended, also when it stopped short of its last page.
  void End();

  // The bytes in a page, once known: the bar then shows the rate and the time left.
  void SetPageBytes(std::size_t bytes) { pageBytes_ = bytes; }

  long Progress() const override { return progress_; }
  void SetProgress(long value) override;
  void SetMaxValue(long value) override;

 private:
  int Percent() const;
  BarState State() const;
  std::string BarLine() const;
  void Update();
  void DrawBar();
  void Relay();
  void PrintLine();

  std::ostream& out_;
  ProgressStyle style_;
  const Clock& clock_;
  int columns_;
  std::size_t pageBytes_ = 0;
  std::string label_;
  bool active_ = false;
  long progress_ = 0;
  long maxValue_ = 0;
  Clock::time_point started_{};
  // What is already on the screen, so that nothing is shown twice.
  Clock::time_point lastDrawn_{};
  int lastPercent_ = -1;
  long lastShownProgress_ = -1;
  std::size_t lastBarWidth_ = 0;
};

}  // namespace vemrak::cli
