/*
 * Checks WrapWords on a table of texts. It breaks at spaces so that no line reaches the last
 * column, and keeps the text's own line breaks and runs of spaces. A word longer than the width
 * stays whole on its own line, and width 0 wraps nothing.
 */
#include "cli/output/terminal_text.h"

#include <string>

#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

struct WrapCase {
  const char* name;
  const char* text;
  int columns;
  const char* wrapped;
};

class WrapWordsTest : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapWordsTest, BreaksAtSpacesBeforeTheLastColumn) {
  EXPECT_EQ(WrapWords(GetParam().text, GetParam().columns), GetParam().wrapped);
}

// 'Load failed: the page' is 21 characters: at 22 columns it fits, at 21 it would reach the last
// one. 'three four' takes exactly 10 columns, so at 10 'three' stands alone.
INSTANTIATE_TEST_SUITE_P(
    Texts, WrapWordsTest,
    ::testing::Values(WrapCase{"FitsAsItIs", "Load failed: the page", 22, "Load failed: the page"},
                      WrapCase{"BreaksBeforeAWordThatReachesTheLastColumn", "Load failed: the page",
                               21, "Load failed: the\npage"},
                      WrapCase{"SeveralBreaks", "one two three four five six", 10,
                               "one two\nthree\nfour five\nsix"},
                      WrapCase{"ALongPathStandsAlone", "in /very/long/path/to/a/file.swi row 3", 12,
                               "in\n/very/long/path/to/a/file.swi\nrow 3"},
                      WrapCase{"LinesOfTheTextKeepTheirBreaks", "first line\nsecond line", 8,
                               "first\nline\nsecond\nline"},
                      WrapCase{"NoWidthLeavesItAlone", "one two three", 0, "one two three"},
                      WrapCase{"SpacesInsideALineStay", "a  b", 80, "a  b"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak::cli
