// Runs the built tool as a user would and looks at its exit status, its output and the files it
// leaves behind.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using testing::Example;

using ::testing::HasSubstr;

using Outcome = testing::ToolOutcome;
using testing::ReadAll;

// Fixture that runs the built tool with two separate temporary folders, so what a command leaves
// behind can be checked in work_ alone.
class ImageCommandsTest : public ::testing::Test {
 protected:
  Outcome Run(std::vector<std::string> arguments) {
    // Passing logs_ rather than work_ keeps anything the runner places there out of the
    // FolderContents checks on work_.
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    // directory_iterator yields entries in no set order, so the names are sorted below before
    // tests compare them to exact lists.
    for (const auto& entry : std::filesystem::directory_iterator(work_.Root()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// The tool's image must equal, byte for byte, the one the library builds in memory from the same
// files with the same page size.
TEST_F(ImageCommandsTest, BuildWritesExactlyTheImage) {
  const std::vector<std::string> files = {Example("profile_north.swi"),
                                          Example("Lake shore 2021.swi")};
  const std::string image = work_.Path("out.img");
  const Outcome outcome =
      Run({"image", "build", "--page-size", "128", "-o", image, files[0], files[1]});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  rtl::TMemoryStream expected;
  // The lambda supplies the page size of 128, matching the --page-size argument above.
  BuildMemoryImage([] { return std::uint16_t{128}; }, expected, files);
  const std::string written = ReadAll(image);
  EXPECT_EQ(std::vector<std::uint8_t>(written.begin(), written.end()),
            std::vector<std::uint8_t>(expected.Bytes().begin(), expected.Bytes().end()));
  // Only the image is present afterwards; the inputs live elsewhere, so any other file would be
  // something the build left behind.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"out.img"});
}

TEST_F(ImageCommandsTest, BuildErrorLeavesNoFileBehind) {
  const std::string bad = work_.Write("BAD.SWI", "# A B M N\r\n1 1 2 x 4\r\n");
  const Outcome outcome = Run({"image", "build", "-o", work_.Path("out.img"), bad});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, bad + ":2: column 4 (M): 'x' is not a valid integer value.\n");
  // A failed build leaves no out.img, not even a partial one.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"BAD.SWI"});
}

struct BadFile {
  const char* name;
  std::string text;
  std::string printed;  // after "FILE:"
};

// Lets gtest print a failing case by its name instead of its text, which can run to more than a
// thousand rows.
void PrintTo(const BadFile& c, std::ostream* out) {
  *out << c.name;
}

class BadFiles : public ImageCommandsTest, public ::testing::WithParamInterface<BadFile> {};

// One line on standard error, compiler style, with the window's message text.
TEST_P(BadFiles, ArePrintedWithFileAndLine) {
  // A valid file comes first, so one bad file fails the whole build even after another file has
  // parsed.
  const std::string good = work_.Write("GOOD.SWI", testing::kExampleProgram);
  const std::string bad = work_.Write("BAD.SWI", GetParam().text);
  const Outcome outcome = Run({"image", "build", "-o", work_.Path("out.img"), good, bad});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, bad + ":" + GetParam().printed + "\n");
  // On failure nothing at all goes to standard output.
  EXPECT_EQ(outcome.out, "");
}

std::string RowsThenBad(int goodRows, const std::string& badRow) {
  std::string text = "survey\r\n# A B M N\r\n";
  for (int i = 0; i < goodRows; ++i)
    text += "1 1 2 3 4\r\n";
  // A valid X Y Z section follows the bad row, so the reported error can only come from the row
  // under test.
  return text + badRow + "\r\n# X Y Z\r\n1 0 0 0\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadFiles,
    ::testing::Values(BadFile{"Row1234", RowsThenBad(1231, "1234 1 2 x 4"),
                              "1234: column 4 (M): 'x' is not a valid integer value."},
                      BadFile{"EmptyField", RowsThenBad(0, "1  2 3 4"),
                              "3: column 2 (A): '' is not a valid integer value."},
                      BadFile{"MissingField", RowsThenBad(2, "1 2 3"),
                              "5: column 4 (M): List index out of bounds (3)"},
                      BadFile{"Coordinate", "# X Y Z\n1 0 0 0\n2 1,5 0 0\n",
                              "3: column 2 (X): '1,5' is not a valid floating point value."},
                      BadFile{"PointNumber", "c\r\n# X Y Z\r1 0 0 0\r\n2.5 0 0 0\r",
                              "4: column 1 (point): '2.5' is not a valid integer value."},
                      BadFile{"EmptyLineInSection", "# X Y Z\r\n1 0 0 0\r\n\r\n",
                              "3: List index out of bounds (0)"},
                      BadFile{"CommentInSection", "# A B M N\r\n#note\r\n",
                              "2: column 2 (A): List index out of bounds (1)"},
                      BadFile{"ByteOrderMark", "\xEF\xBB\xBF# A B M N\r\n1 1 2 3 -\r\n",
                              "2: column 5 (N): '-' is not a valid integer value."}),
    [](const auto& info) { return std::string(info.param.name); });

// A failed build leaves an existing image at the target untouched.
TEST_F(ImageCommandsTest, BuildErrorKeepsAnEarlierImage) {
  const std::string image = work_.Write("out.img", "earlier");
  const std::string missing = work_.Path("missing.swi");
  const Outcome outcome = Run({"image", "build", "-o", image, missing});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "Cannot open file " + missing + ".\n");
  EXPECT_EQ(ReadAll(image), "earlier");
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"out.img"});
}

// The target's parent folder does not exist. The error must name the target path, and nothing, not
// even that folder, may appear in work_.
TEST_F(ImageCommandsTest, BuildReportsAnUnwritableTarget) {
  const std::string target = work_.Path("no-such-folder/out.img");
  const Outcome outcome = Run({"image", "build", "-o", target, Example("bench_test.swi")});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr(target));
  EXPECT_TRUE(FolderContents().empty());
}

// The error must contain the figure the test expects, and no image is written.
TEST_F(ImageCommandsTest, BuildRefusesAnOversizedImage) {
  const std::string big = work_.Write("BIG.SWI", testing::ProgramWithRows(131000, 0));
  const Outcome outcome = Run({"image", "build", "-o", work_.Path("out.img"), big});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("524288"));
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"BIG.SWI"});
}

class BadArguments : public ImageCommandsTest,
                     public ::testing::WithParamInterface<std::vector<std::string>> {};

// The placeholder "OUT" becomes a path inside work_, so the check that work_ stays empty catches
// any file a rejected command writes.
TEST_P(BadArguments, GetUsageAndStatusTwo) {
  std::vector<std::string> arguments = GetParam();
  for (std::string& argument : arguments)
    if (argument == "OUT") argument = work_.Path("out.img");
  const Outcome outcome = Run(arguments);
  EXPECT_EQ(outcome.status, 2);
  // What is wrong in one line, without the parser's class names, then where to read more.
  EXPECT_THAT(outcome.err, ::testing::MatchesRegex("vemrak2: [^\n]+\nRun 'vemrak2[^\n]* --help' "
                                                   "for the (options|commands)\\.\n"));
  // A usage error must be reported without an "Error:" prefix.
  EXPECT_THAT(outcome.err, ::testing::Not(HasSubstr("Error:")));
  EXPECT_TRUE(FolderContents().empty());
}

// The cases cover no command, a group with no subcommand, an unknown command, a build with no
// inputs, a build with no -o, and an unusable --page-size. Sizes 0, 65536 and "x" are rejected,
// while 128 is accepted elsewhere. They also cover show with no image and with two images.
INSTANTIATE_TEST_SUITE_P(
    Commands, BadArguments,
    ::testing::Values(
        std::vector<std::string>{}, std::vector<std::string>{"image"},
        std::vector<std::string>{"frobnicate"},
        std::vector<std::string>{"image", "build", "-o", "OUT"},
        std::vector<std::string>{"image", "build", "a.swi"},
        std::vector<std::string>{"image", "build", "--page-size", "0", "-o", "OUT", "a.swi"},
        std::vector<std::string>{"image", "build", "--page-size", "65536", "-o", "OUT", "a.swi"},
        std::vector<std::string>{"image", "build", "--page-size", "x", "-o", "OUT", "a.swi"},
        std::vector<std::string>{"image", "show"},
        std::vector<std::string>{"image", "show", "a.img", "b.img"}));

class Help : public ImageCommandsTest,
             public ::testing::WithParamInterface<std::vector<std::string>> {};

// Help goes to standard output with status 0, whether asked for by --help or -h, at every command
// level.
TEST_P(Help, IsPrintedWithStatusZero) {
  const Outcome outcome = Run(GetParam());
  EXPECT_EQ(outcome.status, 0);
  EXPECT_THAT(outcome.out, HasSubstr("Usage"));
}

INSTANTIATE_TEST_SUITE_P(Commands, Help,
                         ::testing::Values(std::vector<std::string>{"--help"},
                                           std::vector<std::string>{"image", "--help"},
                                           std::vector<std::string>{"image", "build", "--help"},
                                           std::vector<std::string>{"image", "show", "-h"}));

TEST_F(ImageCommandsTest, ShowListsABuiltImage) {
  const std::string program = work_.Write("SURVEY01.SWI", testing::kExampleProgram);
  // A fixed local write time makes the timestamp that show prints predictable.
  testing::SetLocalWriteTime(program, 2021, 3, 1, 12, 0, 0);
  const std::string image = work_.Path("out.img");
  // The image comes from a real build run, so show is tested on the tool's own output.
  ASSERT_EQ(Run({"image", "build", "-o", image, program}).status, 0);
  const Outcome outcome = Run({"image", "show", image});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("512 bytes"));
  EXPECT_THAT(outcome.out, HasSubstr("SURVEY01.SWI"));
  EXPECT_THAT(outcome.out, HasSubstr("2021-03-01 12:00:00"));
  EXPECT_THAT(outcome.out, HasSubstr("point 3 at (3, 0, 0.5)"));
}

TEST_F(ImageCommandsTest, ShowRefusesWhatIsNoImage) {
  // A program file copied into work_ stands as input that is not an image. The message must name
  // the path as given.
  const std::string path = work_.Write("BENCH.SWI", ReadAll(Example("bench_test.swi")));
  const Outcome outcome = Run({"image", "show", path});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr(path + " is not a valid memory image"));
  // A path that does not exist also fails, with status 1.
  EXPECT_EQ(Run({"image", "show", work_.Path("missing.img")}).status, 1);
}

}  // namespace
}  // namespace vemrak
