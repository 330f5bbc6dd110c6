/*
 * Checks ProgressDisplay against a ManualClock, so every elapsed time in the expected text is
 * exact. In the lines style a transfer prints one line at each tenth of its pages. In the bar
 * style it redraws one line in place after a carriage return, and ends it with a single line break
 * when the display is destroyed. Each Begin starts a new transfer with its own timer.
 */
#include "cli/output/progress_display.h"

#include <algorithm>
#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

using ::testing::EndsWith;
using ::testing::StartsWith;

// Drives the display as LoaderCommands drives a gauge: progress 0, the page count, then one
// page at a time.
void Transfer(ProgressDisplay& display, long pages, long done) {
  display.SetProgress(0);
  display.SetMaxValue(pages);
  // Each step reads the display's own Progress back and adds one, so done may stop short of pages,
  // and done 0 leaves the count at 0.
  for (long page = 1; page <= done; ++page)
    display.SetProgress(display.Progress() + 1);
}

// The bar tests count carriage returns to count drawings, and line breaks to count finished lines.
int Count(const std::string& text, char c) {
  return static_cast<int>(std::count(text.begin(), text.end(), c));
}

// The clock moves 1.5 s before any page and then stands still, so every line shows 1.5 s. With 20
// pages a tenth is 2 pages: that gives ten lines, and page 6 shows 30%.
TEST(ProgressLines, OneLineAtEveryTenthWithTheElapsedTime) {
  std::ostringstream out;
  ManualClock clock;
  ProgressDisplay display(out, ProgressStyle::kLines, clock);
  display.Begin("Writing");
  clock.Advance(1500ms);
  Transfer(display, 20, 20);
  display.End();
  std::string expected;
  for (int page = 2; page <= 20; page += 2)
    expected += "Writing: " + std::to_string(page) + "/20 pages (" + std::to_string(page * 5) +
                "%), 1.5 s\n";
  EXPECT_EQ(out.str(), expected);
}

// 3 of 48 pages never reach the first tenth (4.8 pages), yet the next Begin prints where the
// transfer stopped, 3/48 at 6%. End does the same for the 0 pages read back.
TEST(ProgressLines, ATransferThatStopsShortShowsWhereItStopped) {
  std::ostringstream out;
  ManualClock clock;
  ProgressDisplay display(out, ProgressStyle::kLines, clock);
  display.Begin("Writing");
  Transfer(display, 48, 3);
  display.Begin("Reading back");
  clock.Advance(2s);
  Transfer(display, 48, 0);
  display.End();
  EXPECT_EQ(out.str(),
            "Writing: 3/48 pages (6%), 0.0 s\n"
            "Reading back: 0/48 pages (0%), 2.0 s\n");
}

// The second transfer shows 0.3 s, not 3.3 s, because Begin restarts the timer; with one page the
// single step is a whole tenth, so each transfer prints its 100% line.
TEST(ProgressLines, EachTransferCountsItsOwnTime) {
  std::ostringstream out;
  ManualClock clock;
  ProgressDisplay display(out, ProgressStyle::kLines, clock);
  display.Begin("Writing");
  clock.Advance(3s);
  Transfer(display, 1, 1);
  display.Begin("Reading back");
  clock.Advance(300ms);
  Transfer(display, 1, 1);
  display.End();
  EXPECT_EQ(out.str(),
            "Writing: 1/1 pages (100%), 3.0 s\n"
            "Reading back: 1/1 pages (100%), 0.3 s\n");
}

TEST(ProgressBar, IsRedrawnInPlaceAndEndsWithALineBreak) {
  std::ostringstream out;
  ManualClock clock;
  {
    // The display lives in an inner scope so that its destructor finishes the bar before the text
    // is read.
    ProgressDisplay display(out, ProgressStyle::kBar, clock);
    display.Begin("Writing");
    Transfer(display, 4, 4);
  }
  const std::string text = out.str();
  EXPECT_THAT(text, StartsWith("\rWriting      [------------------------------] 0/4 pages (0%)"));
  EXPECT_THAT(text, EndsWith("\rWriting      [##############################] 4/4 pages (100%), "
                             "0.0 s\n"));
  // One page of four is 25%, and 25% of 30 cells is 7.5, drawn as 7 filled cells.
  EXPECT_THAT(text, testing::HasSubstr("[#######-----------------------] 1/4 pages (25%)"));
  // Five drawings: the start at 0%, then one for each page, since each brings a new percent.
  EXPECT_EQ(Count(text, '\r'), 5);
  EXPECT_EQ(Count(text, '\n'), 1);
}

TEST(ProgressBar, RedrawsAtEachNewPercentOrWhenTimePasses) {
  std::ostringstream fast;
  ManualClock clock;
  ProgressDisplay quick(fast, ProgressStyle::kBar, clock);
  quick.Begin("Writing");
  Transfer(quick, 1000, 1000);
  // The start, then once for each of the 100 percents.
  EXPECT_EQ(Count(fast.str(), '\r'), 101);

  std::ostringstream slow;
  ProgressDisplay paced(slow, ProgressStyle::kBar, clock);
  paced.Begin("Reading back");
  paced.SetProgress(0);
  paced.SetMaxValue(1000);
  for (int page = 1; page <= 5; ++page) {
    // Five pages of 1000 stay at 0%, so only the passing time makes each redraw: the start plus
    // five. Five intervals make the 0.5 s shown, and no line break follows because paced is
    // neither ended nor destroyed.
    clock.Advance(kRedrawInterval);
    paced.SetProgress(page);
  }
  EXPECT_EQ(Count(slow.str(), '\r'), 6);
  EXPECT_THAT(slow.str(), EndsWith("5/1000 pages (0%), 0.5 s"));
}

// Ten pages of 256 bytes in 1 s are 2560 B/s, shown as 2.6 kB/s. The remaining 90 pages at 10
// pages a second give 9 s left.
TEST(ProgressBar, ShowsTheRateAndTheTimeLeftOncePagesComeIn) {
  std::ostringstream out;
  ManualClock clock;
  ProgressDisplay display(out, ProgressStyle::kBar, clock);
  display.SetPageBytes(256);
  display.Begin("Writing");
  display.SetProgress(0);
  display.SetMaxValue(100);
  clock.Advance(std::chrono::seconds(1));
  display.SetProgress(10);
  EXPECT_THAT(out.str(), EndsWith("10/100 pages (10%), 1.0 s, 9 s left, 2.6 kB/s"));
}

// Every state of the bar, split at its carriage returns, fits within the terminal's width.
TEST(ProgressBar, NeverReachesTheTerminalsLastColumn) {
  for (const int columns : {80, 50, 30, 12}) {
    std::ostringstream out;
    ManualClock clock;
    {
      // The last argument is the terminal's width in columns.
      ProgressDisplay display(out, ProgressStyle::kBar, clock, columns);
      display.SetPageBytes(4096);
      display.Begin("Reading back");
      display.SetProgress(0);
      display.SetMaxValue(2048);
      for (int page = 1; page <= 2048; ++page) {
        clock.Advance(std::chrono::milliseconds(5));
        display.SetProgress(page);
      }
    }
    std::istringstream lines(out.str());
    std::string line;
    while (std::getline(lines, line, '\r')) {
      // The final drawing carries the line break, which is dropped before measuring; the piece
      // before the first carriage return is empty.
      if (!line.empty() && line.back() == '\n') line.pop_back();
      EXPECT_LT(static_cast<int>(line.size()), columns) << columns << ": " << line;
    }
    EXPECT_EQ(Count(out.str(), '\n'), 1) << columns;
  }
}

// The last drawing of a whole transfer at a terminal's width.
std::string FinalBar(int columns, long pages) {
  std::ostringstream out;
  ManualClock clock;
  ProgressDisplay display(out, ProgressStyle::kBar, clock, columns);
  display.SetPageBytes(256);
  display.Begin("Writing");
  display.SetProgress(0);
  display.SetMaxValue(pages);
  // Ten steps of 500 ms, each reaching a further tenth of the pages, make 5.0 s in all and end at
  // pages * 10 / 10 = pages.
  for (long step = 1; step <= 10; ++step) {
    clock.Advance(std::chrono::milliseconds(500));
    display.SetProgress(pages * step / 10);
  }
  const std::string text = out.str();
  // The text is taken while display still lives, so it holds no closing line break; what follows
  // the last carriage return is the last drawing.
  return text.substr(text.rfind('\r') + 1);
}

struct WidthCase {
  int columns;
  long pages;
  const char* ends;  // how the line ends: what of the text had room
};

class BarWidth : public ::testing::TestWithParam<WidthCase> {};

// The bar fills the terminal's width and stays for any page count: the rate, then the time left
// give way to it first.
TEST_P(BarWidth, FillsTheWidthWithABarOfTenCellsOrMore) {
  const std::string line = FinalBar(GetParam().columns, GetParam().pages);
  const std::size_t open = line.find('[');
  const std::size_t close = line.find(']');
  ASSERT_NE(open, std::string::npos) << line;
  EXPECT_GE(close - open - 1, 10u) << line;
  EXPECT_EQ(line.substr(open + 1, close - open - 1), std::string(close - open - 1, '#')) << line;
  EXPECT_LT(static_cast<int>(line.size()), GetParam().columns) << line;
  // Only the widths kept for numbers that may yet grow stay free.
  EXPECT_GE(static_cast<int>(line.size()), GetParam().columns - 8) << line;
  EXPECT_THAT(line, EndsWith(GetParam().ends));
}

// 4 pages of 256 bytes in 5 s are 204.8 B/s, shown as 0.2 kB/s. 2048 pages give 104.9 kB/s, which
// fits at 200 columns but not at 80. At 60 columns the 65535-page counts push out the time left
// too, and at 50 the elapsed time as well.
INSTANTIATE_TEST_SUITE_P(Terminals, BarWidth,
                         ::testing::Values(WidthCase{80, 4, "5.0 s, 0 s left, 0.2 kB/s"},
                                           WidthCase{80, 2048, "5.0 s, 0 s left"},
                                           WidthCase{200, 2048, "5.0 s, 0 s left, 104.9 kB/s"},
                                           WidthCase{80, 10046, "(100%), 5.0 s, 0 s left"},
                                           WidthCase{80, 65535, "(100%), 5.0 s, 0 s left"},
                                           WidthCase{60, 65535, "65535/65535 pages (100%), 5.0 s"},
                                           WidthCase{50, 65535, "65535/65535 pages (100%)"}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "Columns" +
                                  std::to_string(info.param.pages) + "Pages";
                         });

}  // namespace
}  // namespace vemrak::cli
