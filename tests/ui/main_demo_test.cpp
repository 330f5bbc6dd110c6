// The demo window's command line, run as a user runs it; the window itself is not shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;

class MainDemoTest : public ::testing::Test {
 protected:
  testing::ChildOutcome Demo(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), VEMRAK2_LOADER_DEMO);
    return testing::RunChild(std::move(arguments), logs_);
  }

  testing::TempFolder logs_;
};

TEST_F(MainDemoTest, HelpListsTheFaultsAndExits) {
  const testing::ChildOutcome outcome = Demo({"--help"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, HasSubstr("corrupt-read=OFFSET"));
  EXPECT_THAT(outcome.out, HasSubstr("--simulate-state"));
}

TEST_F(MainDemoTest, UnknownFaultIsAUsageError) {
  const testing::ChildOutcome outcome = Demo({"--simulate-fault", "bogus"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_THAT(outcome.err, HasSubstr("unknown fault 'bogus'"));
}

TEST_F(MainDemoTest, DamagedStateFileIsRefusedBeforeTheWindowOpens) {
  const std::string state = logs_.Write("instrument.bin", "short");
  const testing::ChildOutcome outcome = Demo({"--simulate-state", state, "-platform", "offscreen"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr(state + " holds 5 bytes"));
}

}  // namespace
}  // namespace vemrak
