// Output files never replace an input, and "-" is standard output.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/output/output_target.h"
#include "cli/tool_runner.h"
#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using Outcome = testing::ToolOutcome;

class OutputTargetTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
  const std::string program_ = work_.Write("SURVEY.SWI", testing::kExampleProgram);
};

// The output names the input itself, through a symbolic link, through a hard link, or by another
// spelling of its path.
class OverInput : public OutputTargetTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(OverInput, IsRefusedAndTheInputKept) {
  const std::string kind = GetParam();
  std::string output = program_;
  if (kind == std::string("symlink")) {
    output = work_.Path("link.img");
    std::filesystem::create_symlink(program_, output);
  } else if (kind == std::string("hardlink")) {
    output = work_.Path("hard.img");
    std::filesystem::create_hard_link(program_, output);
  } else if (kind == std::string("spelling")) {
    output = work_.Path("./SURVEY.SWI");
  }
  const Outcome outcome = Run({"image", "build", "-o", output, program_});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "The output " + output + " is the input file " + program_ +
                             ", which would be overwritten: choose another output name. Nothing "
                             "was written.\n");
  EXPECT_EQ(testing::ReadAll(program_), testing::kExampleProgram);
}

INSTANTIATE_TEST_SUITE_P(Names, OverInput,
                         ::testing::Values("same", "symlink", "hardlink", "spelling"));

TEST_F(OutputTargetTest, ImageBuildWritesToStandardOutputForADash) {
  const std::string file = work_.Path("out.img");
  ASSERT_EQ(Run({"image", "build", "-o", file, program_}).status, 0);
  const Outcome outcome = Run({"image", "build", "-o", "-", program_});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_EQ(outcome.err, "-: 512 bytes, 1 file, page size 256\n");
  EXPECT_FALSE(std::filesystem::exists("-"));
}

TEST_F(OutputTargetTest, ScreenWritesToStandardOutputForADash) {
  const std::string file = work_.Path("screen.bmp");
  ASSERT_EQ(Run({"--simulate", "screen", "-o", file}).status, 0);
  const Outcome outcome = Run({"--simulate", "screen", "-o", "-"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_THAT(outcome.err, HasSubstr("Wrote the screen to standard output"));
}

// As root, a link that another user planted in a shared folder (/tmp) under an output's name,
// pointing at a root-owned file, is refused by every command that writes a file: by the device
// commands on the command line (status 2), before an instrument is looked for; the file it points
// at is unchanged.
struct PlantedCase {
  std::vector<std::string> line;
  int status;
  // The name the command writes: the screen adds .bmp, a plot needs .png or .svg.
  const char* name = "out.bmp";
};

class PlantedLink : public OutputTargetTest, public ::testing::WithParamInterface<PlantedCase> {};

TEST_P(PlantedLink, IsAUsageErrorAndTheTargetKept) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can plant a link of another user";
  constexpr uid_t kNobody = 65534;
  const std::string shared = work_.Path("shared");
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 01777);
  const std::string victim = work_.Write("victim", "secret\n");
  const std::string link = shared + "/" + GetParam().name;
  std::filesystem::create_symlink(victim, link);
  ASSERT_EQ(::lchown(link.c_str(), kNobody, kNobody), 0);
  const std::string state = work_.Path("instrument.bin");
  std::vector<std::string> line = {"--simulate", "--simulate-state", state};
  for (const std::string& argument : GetParam().line)
    line.push_back(argument == "OUT" ? link : argument == "PROGRAM" ? program_ : argument);
  const Outcome outcome = Run(line);
  EXPECT_EQ(outcome.status, GetParam().status) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr(link +
                                     " is a symbolic link of nobody (uid 65534) in the "
                                     "shared folder " +
                                     shared));
  EXPECT_EQ(testing::ReadAll(victim), "secret\n");
  EXPECT_FALSE(std::filesystem::exists(state));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, PlantedLink,
    ::testing::Values(PlantedCase{{"load", "--report", "OUT", "PROGRAM"}, 2},
                      PlantedCase{{"verify", "--report", "OUT", "PROGRAM"}, 2},
                      PlantedCase{{"dump", "-o", "OUT"}, 2},
                      PlantedCase{{"screen", "-o", "OUT"}, 2},
                      PlantedCase{{"image", "build", "-o", "OUT", "PROGRAM"}, 1},
                      PlantedCase{{"sequence", "wenner", "--electrodes", "8", "-o", "OUT"}, 1},
                      PlantedCase{{"convert", "PROGRAM", "--to", "swi", "-o", "OUT"}, 1},
                      PlantedCase{{"plot", "PROGRAM", "-o", "OUT"}, 1, "out.png"}));

// A FIFO that no program reads waits for one, and Ctrl+C still ends the wait.
TEST_F(OutputTargetTest, AStopEndsTheWaitForAFifosReader) {
  using namespace std::chrono_literals;
  const std::string fifo = work_.Path("out.swi");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  testing::RunningChild tool(
      {VEMRAK2_BINARY, "sequence", "wenner", "--electrodes", "8", "-o", fifo}, logs_);
  std::this_thread::sleep_for(500ms);
  tool.Signal(SIGINT);
  const Outcome outcome = tool.Wait();
  EXPECT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.signal, SIGINT);
  EXPECT_THAT(outcome.err, HasSubstr("vemrak2 sequence was interrupted by the user (Ctrl+C)"));
}

}  // namespace
}  // namespace vemrak
