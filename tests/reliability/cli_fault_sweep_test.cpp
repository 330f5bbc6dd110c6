// Every device command of the tool against its simulated instrument, failing at each request in
// turn and sending short replies. Each run must end with status 0 or 1 (never a crash or a hang),
// explain a failure, leave no file behind that it did not finish, and succeed again once the
// fault comes late enough. A load into an instrument that keeps a page or a byte from the image
// always ends with status 1.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kSuccess = 0;
constexpr int kFailure = 1;
// Far beyond every request a command makes: the loader falls silent only after the work.
constexpr int kLateSilence = 10000;

struct Command {
  const char* name;
  std::vector<std::string> (*arguments)(const testing::TempFolder& work);
  // Runs on an instrument that holds the loaded example, kept in a state file between runs.
  bool onLoadedInstrument = false;
};

void PrintTo(const Command& command, std::ostream* out) {
  *out << command.name;
}

std::vector<std::string> Names(const testing::TempFolder& work) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(work.Root()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class CliFaultSweepTest : public ::testing::TestWithParam<Command> {
 protected:
  void SetUp() override {
    const std::string program = work_.Write("SURVEY01.SWI", testing::kExampleProgram);
    if (!GetParam().onLoadedInstrument) return;
    const testing::ChildOutcome load = testing::RunChild(
        {VEMRAK2_BINARY, "--simulate", "--simulate-state", State(), "load", program}, logs_);
    ASSERT_EQ(load.status, kSuccess) << load.err;
  }

  std::string State() const { return logs_.Path("instrument.bin"); }

  testing::ChildOutcome Run(const std::string& fault) {
    ++scenarios_;
    std::vector<std::string> arguments{VEMRAK2_BINARY, "--simulate"};
    if (GetParam().onLoadedInstrument) {
      arguments.push_back("--simulate-state");
      arguments.push_back(State());
    }
    if (!fault.empty()) {
      arguments.push_back("--simulate-fault");
      arguments.push_back(fault);
    }
    const std::vector<std::string> command = GetParam().arguments(work_);
    arguments.insert(arguments.end(), command.begin(), command.end());
    return testing::RunChild(arguments, logs_);
  }

  // Status 0 or 1, a message for a failure, and no file of its own left by a failed command. A
  // success says exactly what the run without a fault said, so nothing that did not arrive is
  // shown as if it had; a loader that only falls silent never has a byte reported as read wrong.
  int Check(const std::string& fault) {
    SCOPED_TRACE(std::string(GetParam().name) + " with " + (fault.empty() ? "no fault" : fault));
    const std::vector<std::string> before = Names(work_);
    const testing::ChildOutcome outcome = Run(fault);
    EXPECT_FALSE(outcome.hung);
    EXPECT_THAT(outcome.status, ::testing::AnyOf(kSuccess, kFailure)) << outcome.err;
    if (fault.empty()) faultFreeOutput_ = outcome.out;
    if (outcome.status == kSuccess) {
      EXPECT_EQ(outcome.out, faultFreeOutput_);
    }
    if (outcome.status == kFailure) {
      EXPECT_THAT(outcome.err, Not(IsEmpty()));
      EXPECT_EQ(Names(work_), before);
    }
    if (fault.starts_with("silent")) {
      EXPECT_THAT(outcome.err, Not(HasSubstr("differs")));
    }
    std::filesystem::remove(work_.Path("shot.bmp"));
    std::filesystem::remove(work_.Path("copy.img"));
    return outcome.status;
  }

  // A Ctrl+C when the loader has served `served` requests: the command ends by SIGINT, says it
  // was interrupted and nothing else, keeps what it had printed, and leaves no file behind; or
  // the interruption came after the work, and the command succeeded as without it. False while
  // the interruption still ends the command.
  bool CheckInterrupted(int served) {
    const std::string fault = "interrupt-after=" + std::to_string(served);
    SCOPED_TRACE(std::string(GetParam().name) + " with " + fault);
    const std::vector<std::string> before = Names(work_);
    const testing::ChildOutcome outcome = Run(fault);
    EXPECT_FALSE(outcome.hung);
    std::filesystem::remove(work_.Path("shot.bmp"));
    std::filesystem::remove(work_.Path("copy.img"));
    if (outcome.signal == 0) {
      EXPECT_EQ(outcome.status, kSuccess) << outcome.err;
      EXPECT_EQ(outcome.out, faultFreeOutput_);
      return true;
    }
    EXPECT_EQ(outcome.signal, SIGINT);
    EXPECT_EQ(Names(work_), before);
    // Beside the program file's own findings, which a load and a verify show first, one line.
    std::string said;
    std::istringstream errors(outcome.err);
    for (std::string line; std::getline(errors, line);)
      if (!line.starts_with(work_.Path("SURVEY01.SWI"))) said += line + "\n";
    // Ctrl+C at the last request, which awaits no reply: the work was done, and so said.
    if (said.empty()) {
      EXPECT_EQ(outcome.out, faultFreeOutput_);
      return false;
    }
    EXPECT_THAT(said, ::testing::StartsWith("vemrak2 " + std::string(GetParam().name) +
                                            " was interrupted by the user (Ctrl+C) before it "
                                            "finished"));
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << outcome.err;
    // What it had printed is there; the progress of a transfer cut short is the only news.
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("Writing: ") && !line.starts_with("Reading back: ")) {
        EXPECT_THAT(faultFreeOutput_, HasSubstr(line + "\n"));
      }
    }
    return false;
  }

  void Report() {
    ::testing::Test::RecordProperty("scenarios", std::to_string(scenarios_));
    std::cout << GetParam().name << ": " << scenarios_ << " fault scenarios\n";
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
  std::string faultFreeOutput_;
  int scenarios_ = 0;
};

TEST_P(CliFaultSweepTest, FailsCleanlyUntilTheFaultComesTooLateToMatter) {
  ASSERT_EQ(Check(""), kSuccess);
  int silentAfter = 0;
  while (Check("silent-after=" + std::to_string(silentAfter)) != kSuccess) {
    ++silentAfter;
    ASSERT_LT(silentAfter, kLateSilence);
  }
  // Once enough requests are served the command succeeds, and serving more cannot undo that.
  EXPECT_EQ(Check("silent-after=" + std::to_string(silentAfter + 1)), kSuccess);
  EXPECT_EQ(Check("silent-after=" + std::to_string(kLateSilence)), kSuccess);
  for (const int cut : {0, 1, 2, 3, 4, 5, 100})
    Check("reply-cut=" + std::to_string(cut));
  Check("silent");
  int served = 0;
  while (!CheckInterrupted(served)) {
    ++served;
    ASSERT_LT(served, kLateSilence);
  }
  Report();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CliFaultSweepTest,
    ::testing::Values(
        Command{"info",
                [](const testing::TempFolder&) { return std::vector<std::string>{"info"}; }},
        Command{"erase",
                [](const testing::TempFolder&) { return std::vector<std::string>{"erase"}; }},
        Command{"reset",
                [](const testing::TempFolder&) { return std::vector<std::string>{"reset"}; }},
        Command{"load",
                [](const testing::TempFolder& work) {
                  return std::vector<std::string>{"load", work.Path("SURVEY01.SWI")};
                }},
        Command{"screen",
                [](const testing::TempFolder& work) {
                  return std::vector<std::string>{"screen", "-o", work.Path("shot.bmp")};
                }},
        Command{"contents",
                [](const testing::TempFolder&) { return std::vector<std::string>{"contents"}; },
                true},
        Command{"verify",
                [](const testing::TempFolder& work) {
                  return std::vector<std::string>{"verify", work.Path("SURVEY01.SWI")};
                },
                true},
        Command{"dump",
                [](const testing::TempFolder& work) {
                  return std::vector<std::string>{"dump", "-o", work.Path("copy.img")};
                },
                true}),
    [](const auto& info) { return std::string(info.param.name); });

// Ctrl+C at every request of a set of two instruments, the first one's requests counted: during
// the search nothing is started; during the runs the stop reaches both, and the tool ends by
// SIGINT with a last sentence that names what was complete, interrupted or untouched. An
// instrument told complete holds the programs.
TEST(CliSetStopSweep, EveryRequestOfASet) {
  testing::TempFolder work;
  testing::TempFolder logs;
  const std::string program = work.Write("SURVEY01.SWI", testing::kExampleProgram);
  const std::string report = work.Path("set.json");
  const std::vector<std::string> set = {VEMRAK2_BINARY,           "--simulate",
                                        "--simulate-state",       logs.Path("st.bin"),
                                        "--simulate-instruments", "2"};
  const auto holds = [&](int k) {
    std::vector<std::string> line = set;
    line.insert(line.end(), {"verify", "--device", std::to_string(k), program});
    return testing::RunChild(line, logs).status == kSuccess;
  };
  int served = 0;
  for (bool stopped = true; stopped; ++served) {
    ASSERT_LT(served, kLateSilence);
    SCOPED_TRACE("0:interrupt-after=" + std::to_string(served));
    for (const char* state : {"st.bin", "st-1.bin"})
      std::filesystem::remove(logs.Path(state));
    std::filesystem::remove(report);
    std::vector<std::string> line = set;
    line.insert(line.end(), {"--simulate-fault", "0:interrupt-after=" + std::to_string(served),
                             "load", "--device", "all", "--report", report, program});
    const testing::ChildOutcome outcome = testing::RunChild(line, logs);
    ASSERT_FALSE(outcome.hung);
    stopped = outcome.signal != 0;
    if (!stopped) {
      EXPECT_EQ(outcome.status, kSuccess) << outcome.err;
      break;
    }
    EXPECT_EQ(outcome.signal, SIGINT);
    std::string last;
    std::istringstream errors(outcome.err);
    for (std::string text; std::getline(errors, text);)
      if (!text.empty()) last = text;
    EXPECT_THAT(last, ::testing::StartsWith("vemrak2 load was interrupted by the user (Ctrl+C)"));
    if (!std::filesystem::exists(report)) {
      EXPECT_THAT(last, HasSubstr("while it looked for the instruments"));
      continue;
    }
    for (int k = 0; k < 2; ++k) {
      const std::string serial = k == 0 ? "1962042A" : "1962042B";
      const bool toldVerified = last.find("complete: " + serial) != std::string::npos ||
                                last.find("complete: 1962042A, " + serial) != std::string::npos;
      if (toldVerified) {
        EXPECT_TRUE(holds(k)) << serial << ": " << last;
      }
    }
  }
  std::cout << "load --device all: " << served << " stop scenarios\n";
}

class CliBadMemoryTest : public ::testing::TestWithParam<const char*> {};

TEST_P(CliBadMemoryTest, LoadEndsWithStatusOne) {
  testing::TempFolder work;
  testing::TempFolder logs;
  const std::string program = work.Write("SURVEY01.SWI", testing::kExampleProgram);
  const testing::ChildOutcome outcome = testing::RunChild(
      {VEMRAK2_BINARY, "--simulate", "--simulate-fault", GetParam(), "load", program}, logs);
  EXPECT_EQ(outcome.status, kFailure) << outcome.out << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("Load failed"));
}

INSTANTIATE_TEST_SUITE_P(Faults, CliBadMemoryTest,
                         ::testing::Values("refuse-page=0", "refuse-page=1", "corrupt-read=0",
                                           "corrupt-read=300", "corrupt-read=511"),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace_if(
                               name.begin(), name.end(),
                               [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); },
                               '_');
                           return name;
                         });

}  // namespace
}  // namespace vemrak
