#include "cli/output/instruments_display.h"

#include <sstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;

// On a terminal: a line per instrument, its serial first; each drawing goes back up over the last
// and rewrites every line, so that the bars stay in place.
TEST(InstrumentsDisplay, RedrawsOneLinePerInstrumentInPlace) {
  std::ostringstream out;
  ManualClock clock;
  InstrumentsDisplay display(out, ProgressStyle::kBar, 60, clock, {"1962042A", "ABC"});
  EXPECT_EQ(out.str(), "\r1962042A  waiting\x1b[K\n\rABC       waiting\x1b[K\n");
  clock.Advance(kRedrawInterval);
  display.Update(1, {"Writing", 2, 4, std::chrono::seconds(1), 256});
  display.End(0, "failed");
  display.Finish();
  const std::string text = out.str();
  EXPECT_THAT(text, HasSubstr("\x1b[2F\r1962042A  waiting\x1b[K\n\rABC       Writing      "
                              "[########---------] 2/4 pages (50%)\x1b[K\n"));
  EXPECT_THAT(text, EndsWith("\x1b[2F\r1962042A  failed\x1b[K\n\rABC       Writing      "
                             "[########---------] 2/4 pages (50%)\x1b[K\n"));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    EXPECT_LT(line.size(), 60u + std::string("\x1b[2F\r\x1b[K").size()) << line;
}

TEST(ResultsTable, AlignsItsColumns) {
  EXPECT_EQ(ResultsTable({{"1962042A", 0, "verified", 13.4, ""},
                          {"B", 12, "failed", 0.25, "Load failed: it broke."}}),
            "serial    device  result      time  problem\n"
            "1962042A  0       verified  13.4 s\n"
            "B         12      failed     0.2 s  Load failed: it broke.\n");
}

// On a terminal a long problem breaks between words and goes on under its own column.
TEST(ResultsTable, BreaksALongProblemUnderItsColumn) {
  EXPECT_EQ(ResultsTable({{"1962042B", 1, "failed", 0.4,
                           "Load failed: the loader did not accept page 30, so only 30 of 95 "
                           "pages were written."}},
                         60),
            "serial    device  result   time  problem\n"
            "1962042B  1       failed  0.4 s  Load failed: the loader\n"
            "                                 did not accept page 30, so\n"
            "                                 only 30 of 95 pages were\n"
            "                                 written.\n");
}

}  // namespace
}  // namespace vemrak::cli
