/*
 * Shows a transfer's progress: as a bar redrawn in place with "\r" on a terminal, or as plain
 * lines at each tenth otherwise. Begin starts a transfer and ends any earlier one. SetMaxValue and
 * SetProgress feed it and go through Update. End, also run by the destructor, writes the final
 * state unless it is already shown. lastPercent_ and lastShownProgress_ record what was last
 * written, so neither style repeats a state.
 */
#include "cli/progress_display.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace vemrak::cli {
namespace {

constexpr int kBarCells = 30;
constexpr int kPercentPerLine = 10;
constexpr std::size_t kLabelWidth = 12;  // "Reading back"

// One decimal, so 12.06 seconds reads "12.1 s".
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

// isatty returns 1 only for a terminal; a file or pipe gets lines.
ProgressStyle StyleFor(int descriptor) {
  return ::isatty(descriptor) == 1 ? ProgressStyle::kBar : ProgressStyle::kLines;
}

ProgressDisplay::ProgressDisplay(std::ostream& out, ProgressStyle style, const Clock& clock)
    : out_(out), style_(style), clock_(clock) {}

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
    // The bar is redrawn only when progress moved since its last drawing; the newline then leaves
    // it in place for the next output.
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
  // Guards against a zero maximum; 37 of 120 pages gives 3700 / 120 = 30.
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
  // Also redraws after kRedrawInterval without a change, so the elapsed time keeps moving while a
  // slow page is written.
  if (percent != lastPercent_ || progress_ == maxValue_ ||
      clock_.Now() - lastDrawn_ >= kRedrawInterval)
    DrawBar();
}

void ProgressDisplay::DrawBar() {
  // 37 of 120 pages fills 37 * 30 / 120 = 9 cells.
  const int filled = maxValue_ > 0 ? static_cast<int>(progress_ * kBarCells / maxValue_) : 0;
  std::string bar = "\r" + Padded(label_, kLabelWidth) + " [" + std::string(filled, '#') +
                    std::string(kBarCells - filled, '-') + "] " + StateText();
  const std::size_t width = bar.size();
  // A shorter line than the last would leave the end of the last one on the screen.
  bar = Padded(std::move(bar), lastBarWidth_);
  out_ << bar << std::flush;
  // The unpadded width is kept, so a padded line does not make every later line as wide.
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
