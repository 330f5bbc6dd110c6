#include "cli/output/progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

namespace vemrak::cli {
namespace {

constexpr int kBarCells = 30;
constexpr int kMinBarCells = 10;
// The rate and the time left give way while the bar would be shorter than this.
constexpr int kPreferredBarCells = 15;
constexpr std::size_t kPiecesBesideTheTimes = 2;  // the pages and the elapsed time
constexpr int kPercentPerLine = 10;
constexpr std::size_t kLabelWidth = 12;  // "Reading back"

std::string Elapsed(Clock::duration span) {
  return SecondsText(std::chrono::duration<double>(span).count());
}

int PercentOf(long progress, long maxValue) {
  if (maxValue <= 0) return 0;
  return static_cast<int>(progress * 100 / maxValue);
}

}  // namespace

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", seconds);
  return text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string LogLineText(const BarState& state) {
  return state.label + ": " + std::to_string(state.progress) + "/" +
         std::to_string(state.maxValue) + " pages (" +
         std::to_string(PercentOf(state.progress, state.maxValue)) + "%), " +
         Elapsed(state.elapsed);
}

ProgressStyle StyleFor(int descriptor) {
  return ::isatty(descriptor) == 1 ? ProgressStyle::kBar : ProgressStyle::kLines;
}

ProgressDisplay::ProgressDisplay(std::ostream& out, ProgressStyle style, const Clock& clock,
                                 int columns)
    : out_(out), style_(style), clock_(clock), columns_(columns) {}

ProgressDisplay::~ProgressDisplay() {
  End();
}

void ProgressDisplay::Begin(std::string label) {
  End();
  label_ = std::move(label);
  active_ = true;
  progress_ = 0;
  maxValue_ = 0;
  started_ = clock_.Now();
  lastDrawn_ = started_;
  lastPercent_ = -1;
  lastShownProgress_ = -1;
  lastBarWidth_ = 0;
}

void ProgressDisplay::End() {
  if (!active_) return;
  active_ = false;
  if (style_ == ProgressStyle::kBar) {
    if (lastShownProgress_ != progress_) DrawBar();
    out_ << "\n" << std::flush;
  } else if (style_ == ProgressStyle::kRelay) {
    if (lastShownProgress_ != progress_) Relay();
  } else if (lastShownProgress_ != progress_) {
    PrintLine();
  }
}

void ProgressDisplay::SetProgress(long value) {
  progress_ = value;
  Update();
}

void ProgressDisplay::SetMaxValue(long value) {
  maxValue_ = value;
  Update();
}

int ProgressDisplay::Percent() const {
  return PercentOf(progress_, maxValue_);
}

void ProgressDisplay::Update() {
  if (!active_ || maxValue_ <= 0) return;
  const int percent = Percent();
  if (style_ == ProgressStyle::kLines) {
    // A line for each tenth reached; the start of a transfer, at 0 %, says nothing yet.
    if (percent / kPercentPerLine > std::max(lastPercent_, 0) / kPercentPerLine) PrintLine();
    return;
  }
  if (percent != lastPercent_ || progress_ == maxValue_ ||
      clock_.Now() - lastDrawn_ >= kRedrawInterval)
    style_ == ProgressStyle::kRelay ? Relay() : DrawBar();
}

namespace {

// A piece of the bar's text, with the width kept for it.
struct Piece {
  std::string text;
  std::size_t kept;
};

// The bar's text after the cells, in pieces: the pages and percentage, the elapsed time, then,
// once pages have come in, the time left and the rate. Each piece with the width kept for it, so
// that the bar keeps its length while the numbers change.
std::vector<Piece> StatePieces(const BarState& state) {
  const std::string pages = std::to_string(state.maxValue);
  std::vector<Piece> pieces{{std::to_string(state.progress) + "/" + pages + " pages (" +
                                 std::to_string(PercentOf(state.progress, state.maxValue)) + "%)",
                             (pages + "/" + pages + " pages (100%)").size()},
                            {", " + Elapsed(state.elapsed), std::string(", 99.9 s").size()}};
  if (state.pageBytes == 0) return pieces;
  std::string left;
  std::string rate;
  const double seconds = std::chrono::duration<double>(state.elapsed).count();
  if (state.progress > 0 && seconds > 0) {
    const double pagesPerSecond = static_cast<double>(state.progress) / seconds;
    char text[64];
    std::snprintf(text, sizeof text, ", %.0f s left",
                  static_cast<double>(state.maxValue - state.progress) / pagesPerSecond);
    left = text;
    std::snprintf(text, sizeof text, ", %.1f kB/s",
                  pagesPerSecond * static_cast<double>(state.pageBytes) / 1000.0);
    rate = text;
  }
  pieces.push_back({left, std::string(", 99 s left").size()});
  pieces.push_back({rate, std::string(", 99.9 kB/s").size()});
  return pieces;
}

}  // namespace

// Pieces of the text are given up from the last (the rate, then the time left) while the bar
// would be shorter than kPreferredBarCells, the elapsed time and the label's padding too while it
// would be shorter than kMinBarCells, and the text is cut at the edge, so the line never wraps.
std::string BarText(const BarState& state, int columns) {
  std::vector<Piece> pieces = StatePieces(state);
  std::string label = Padded(state.label, kLabelWidth) + " ";
  const bool limited = columns > 0;
  const int room = limited ? columns - 1 : std::numeric_limits<int>::max();
  const auto cellsLeft = [&] {
    int used = static_cast<int>(label.size() + std::string("[] ").size());
    for (const Piece& piece : pieces)
      used += static_cast<int>(std::max(piece.text.size(), piece.kept));
    return room - used;
  };
  while (limited && pieces.size() > kPiecesBesideTheTimes && cellsLeft() < kPreferredBarCells)
    pieces.pop_back();
  while (limited && pieces.size() > 1 && cellsLeft() < kMinBarCells)
    pieces.pop_back();
  // On a narrow terminal the labels give up the padding that aligns their bars.
  if (limited && cellsLeft() < kMinBarCells) label = state.label + " ";
  const int cells = limited ? cellsLeft() : kBarCells;
  std::string line = label;
  if (cells >= kMinBarCells) {
    const int filled =
        state.maxValue > 0 ? static_cast<int>(state.progress * cells / state.maxValue) : 0;
    line += "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "] ";
  }
  for (const Piece& piece : pieces)
    line += piece.text;
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<std::size_t>(room));
  return line;
}

BarState ProgressDisplay::State() const {
  return {label_, progress_, maxValue_, clock_.Now() - started_, pageBytes_};
}

std::string ProgressDisplay::BarLine() const {
  return BarText(State(), columns_);
}

void ProgressDisplay::Relay() {
  out_ << "progress\t" << label_ << "\t" << progress_ << "\t" << maxValue_ << "\t"
       << std::chrono::duration<double>(clock_.Now() - started_).count() << "\t" << pageBytes_
       << "\n"
       << std::flush;
  lastDrawn_ = clock_.Now();
  lastPercent_ = Percent();
  lastShownProgress_ = progress_;
}

void ProgressDisplay::DrawBar() {
  std::string bar = "\r" + BarLine();
  const std::size_t width = bar.size();
  // A shorter line than the last would leave the end of the last one on the screen.
  bar = Padded(std::move(bar), lastBarWidth_);
  out_ << bar << std::flush;
  lastBarWidth_ = width;
  lastDrawn_ = clock_.Now();
  lastPercent_ = Percent();
  lastShownProgress_ = progress_;
}

void ProgressDisplay::PrintLine() {
  out_ << LogLineText(State()) << "\n" << std::flush;
  lastPercent_ = Percent();
  lastShownProgress_ = progress_;
}

}  // namespace vemrak::cli
