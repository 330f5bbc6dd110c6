// The demo window's command line, run as a user runs it; the window itself is not shown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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

// Ended by SIGTERM, Ctrl+C or a closed terminal, the demo saves its simulated memory as it does
// when its window is closed, and ends by that signal.
class DemoEndedBySignal : public MainDemoTest, public ::testing::WithParamInterface<int> {};

TEST_P(DemoEndedBySignal, KeepsItsMemory) {
  using namespace std::chrono_literals;
  constexpr auto kStartLimit = 30s;
  const std::string state = logs_.Path("instrument.bin");
  testing::RunningChild demo(
      {VEMRAK2_LOADER_DEMO, "--simulate-state", state, "-platform", "offscreen"}, logs_);
  // The demo holds its state file's lock once the instrument is set up.
  const auto until = std::chrono::steady_clock::now() + kStartLimit;
  while (!std::filesystem::exists(state + ".lock") && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(50ms);
  std::this_thread::sleep_for(300ms);
  demo.Signal(GetParam());
  const testing::ChildOutcome outcome = demo.Wait();
  EXPECT_EQ(outcome.signal, GetParam()) << outcome.err;
  ASSERT_TRUE(std::filesystem::exists(state));
  EXPECT_EQ(std::filesystem::file_size(state), 524288u);
}

INSTANTIATE_TEST_SUITE_P(Signals, DemoEndedBySignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const auto& info) {
                           return std::string(info.param == SIGTERM  ? "Sigterm"
                                              : info.param == SIGINT ? "Sigint"
                                                                     : "Sighup");
                         });

}  // namespace
}  // namespace vemrak
