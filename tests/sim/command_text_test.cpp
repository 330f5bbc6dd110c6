/*
 * Checks the one-line text written for each received loader command. The line holds the command
 * name, then only the fields that command uses, and ends in "ignored" when the loader did not
 * accept the command.
 */
#include "sim/command_text.h"

#include <gtest/gtest.h>

namespace vemrak::sim {
namespace {

struct TextCase {
  ReceivedCommand command;
  const char* text;
};

// Lets a failing case show its expected text instead of raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << c.text;
}

class FormatCommandTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(FormatCommandTest, OneLinePerRequest) {
  EXPECT_EQ(FormatCommand(GetParam().command), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, FormatCommandTest,
    ::testing::Values(TextCase{{.code = kGreetingCode}, "greeting"},
                      TextCase{{.code = kOpenSessionCode, .key = 0x4D3C2B1A, .mode = 3},
                               "open-session mode=3 key=1A2B3C4D"},
                      TextCase{{.code = kGetVersionCode, .key = 0x000000FF},
                               "get-version key=FF000000"},
                      TextCase{{.code = kWritePagesCode, .key = 1, .start = 2, .count = 65535},
                               "write-pages key=01000000 start=2 count=65535"},
                      TextCase{{.code = kReadPagesCode, .key = 1, .count = 7, .accepted = false},
                               "read-pages key=01000000 start=0 count=7 ignored"},
                      TextCase{{.code = kResetCommCode, .key = 0, .accepted = false},
                               "reset-comm key=00000000 ignored"}));

}  // namespace
}  // namespace vemrak::sim
