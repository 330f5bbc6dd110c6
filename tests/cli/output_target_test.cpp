// Output files never replace an input, and "-" is standard output.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tool_runner.h"
#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using Outcome = testing::ToolOutcome;

// Each test gets a work folder holding SURVEY.SWI with the example program, and a logs folder for
// the tool's output. work_ is declared before program_ because program_'s initializer writes into
// it.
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

// Each spelling must end in exit status 1 and a message naming the output as given and the input,
// with the input's bytes unchanged; 'same' passes the input path itself.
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
    // A path through '.' in the work folder names the same file as program_.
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

// A build to a file first gives the bytes that standard output must match for '-'. The summary
// still names '-', and no file called '-' may appear in the current directory.
TEST_F(OutputTargetTest, ImageBuildWritesToStandardOutputForADash) {
  const std::string file = work_.Path("out.img");
  ASSERT_EQ(Run({"image", "build", "-o", file, program_}).status, 0);
  const Outcome outcome = Run({"image", "build", "-o", "-", program_});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_EQ(outcome.err, "-: 512 bytes, 1 file, page size 256\n");
  EXPECT_FALSE(std::filesystem::exists("-"));
}

// The same comparison for the simulated screen capture: first to a file, then to '-'.
TEST_F(OutputTargetTest, ScreenWritesToStandardOutputForADash) {
  const std::string file = work_.Path("screen.bmp");
  ASSERT_EQ(Run({"--simulate", "screen", "-o", file}).status, 0);
  const Outcome outcome = Run({"--simulate", "screen", "-o", "-"});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, testing::ReadAll(file));
  EXPECT_THAT(outcome.err, HasSubstr("Wrote the screen to standard output"));
}

}  // namespace
}  // namespace vemrak
