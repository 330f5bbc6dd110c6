/*
 * Checks ErrorBoxText and ApplicationTitle against tables of inputs, each paired with the exact
 * output expected.
 */
#include "platform/rtl/application.h"

#include <gtest/gtest.h>

namespace rtl {
namespace {

struct TextCase {
  const char* input;
  const char* output;
};

class ErrorBoxTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ErrorBoxTextTest, AppendsAFullStopAfterCharactersThatSortAfterIt) {
  EXPECT_EQ(ErrorBoxText(GetParam().input), GetParam().output);
}

// A stop is added only when the last byte sorts above '.': '/' and digits get one. ')', '!', ',',
// a space and '.' itself do not, and an empty message stays empty.
INSTANTIATE_TEST_SUITE_P(
    Messages, ErrorBoxTextTest,
    ::testing::Values(TextCase{"Cannot open file /data/a.swi", "Cannot open file /data/a.swi."},
                      TextCase{"'x' is not a valid integer value",
                               "'x' is not a valid integer value."},
                      TextCase{"List index out of bounds (3)", "List index out of bounds (3)"},
                      TextCase{"Ends in a stop.", "Ends in a stop."},
                      TextCase{"Shouted!", "Shouted!"}, TextCase{"Listed,", "Listed,"},
                      TextCase{"Blank ", "Blank "}, TextCase{"Slash/", "Slash/."},
                      TextCase{"Digit 5", "Digit 5."}, TextCase{"", ""}));

class ApplicationTitleTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(ApplicationTitleTest, FileNameBeforeItsFirstDotLowerCasedAfterTheFirstCharacter) {
  EXPECT_EQ(ApplicationTitle(GetParam().input), GetParam().output);
}

// Slash and backslash both end folders, and the name is cut at its first dot, so 'Loader.Demo.bin'
// gives 'Loader'. 'VEMRAK2.EXE' gives 'Vemrak2' because only the first character keeps its case.
INSTANTIATE_TEST_SUITE_P(Paths, ApplicationTitleTest,
                         ::testing::Values(TextCase{"/usr/bin/vemrak2-loader", "vemrak2-loader"},
                                           TextCase{"C:\\Tools\\VEMRAK2.EXE", "Vemrak2"},
                                           TextCase{"/opt/Loader.Demo.bin", "Loader"},
                                           TextCase{"plain", "plain"}));

}  // namespace
}  // namespace rtl
