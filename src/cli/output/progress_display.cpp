#include "cli/output/progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace vemrak::cli {
namespace {

constexpr int kBarCells = 30;
constexpr int kMinBarCells = 10;
constexpr int kPercentPerLine = 10;
constexpr std::size_t kLabelWidth = 12;  // "Reading back"

std::string Elapsed(Clock::duration span) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(span).count());
  return text;
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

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
  if (maxValue_ <= 0) return 0;
  return static_cast<int>(progress_ * 100 / maxValue_);
}

std::string ProgressDisplay::StateText() const {
  return std::to_string(progress_) + "/" + std::to_string(maxValue_) + " pages (" +
         std::to_string(Percent()) + "%), " + Elapsed(clock_.Now() - started_);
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
    DrawBar();
}

// ", 45.3 kB/s, 12 s left" once pages have come in for a while; empty before.
std::string ProgressDisplay::RateText() const {
  const double seconds = std::chrono::duration<double>(clock_.Now() - started_).count();
  if (pageBytes_ == 0 || progress_ <= 0 || seconds <= 0) return {};
  const double pagesPerSecond = static_cast<double>(progress_) / seconds;
  const double left = static_cast<double>(maxValue_ - progress_) / pagesPerSecond;
  char text[64];
  std::snprintf(text, sizeof text, ", %.1f kB/s, %.0f s left",
                pagesPerSecond * static_cast<double>(pageBytes_) / 1000.0, left);
  return text;
}

// The bar's line without its carriage return: as many cells as the width leaves room for,
// none on a narrow terminal, and the text cut at its edge, so the line never wraps.
std::string ProgressDisplay::BarLine() const {
  const std::string state = StateText() + RateText();
  const std::string label = Padded(label_, kLabelWidth);
  const int room = columns_ > 0 ? columns_ - 1 : std::numeric_limits<int>::max();
  // Room is kept for the widest state this transfer can show, so the bar keeps its length.
  const std::string widest = std::to_string(maxValue_) + "/" + std::to_string(maxValue_) +
                             " pages (100%), 99.9 s" +
                             (pageBytes_ > 0 ? ", 999.9 kB/s, 99 s left" : "");
  const int cells = std::min<int>(kBarCells, room - static_cast<int>(label.size() + widest.size() +
                                                                     std::string(" [] ").size()));
  std::string line = label + " ";
  if (cells >= kMinBarCells) {
    const int filled = maxValue_ > 0 ? static_cast<int>(progress_ * cells / maxValue_) : 0;
    line += "[" + std::string(filled, '#') + std::string(cells - filled, '-') + "] ";
  }
  line += state;
  if (static_cast<int>(line.size()) > room) line.resize(static_cast<std::size_t>(room));
  return line;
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
  out_ << label_ << ": " << StateText() << "\n" << std::flush;
  lastPercent_ = Percent();
  lastShownProgress_ = progress_;
}

}  // namespace vemrak::cli
