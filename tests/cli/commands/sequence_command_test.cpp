// "sequence" as a user runs it: the program file it writes, what it says, and what it refuses.
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tool_runner.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using Arguments = std::vector<std::string>;

class SequenceCommandTest : public ::testing::Test {
 protected:
  // Each run gets this test's logs_ folder, while work_ holds the files the commands read and
  // write.
  testing::ToolOutcome Run(Arguments arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// A new user's day: make a dipole-dipole program, check it, load it.
TEST_F(SequenceCommandTest, WritesAProgramThatChecksCleanAndLoads) {
  const std::string file = work_.Path("north.swi");
  // Dipole-dipole with a=1 uses A=i, B=i+1, M=i+1+n and N=i+2+n. Since N must be at most 24, i
  // runs from 1 to 22−n, so n=1..6 give 21+20+19+18+17+16 = 111 rows. The 21 distinct A B pairs of
  // n=1 are the 21 current injections.
  const testing::ToolOutcome made = Run({"sequence", "dipole-dipole", "--electrodes", "24", "--n",
                                         "1-6", "--spacing", "2.5", "-o", file});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, file +
                          ": 111 rows of dipole-dipole, 21 current injections, 24 points; image of "
                          "1280 bytes, 0.2% of the instrument's memory\n");
  const std::string text = testing::ReadAll(file);
  // The first line records the command with its defaults filled in, here --a 1, which was not
  // given. Every line ends in CR LF, and each row carries its number from 1 before A B M N.
  EXPECT_THAT(text, StartsWith("# made by vemrak2 sequence dipole-dipole --electrodes 24 --a 1 "
                               "--n 1-6 --spacing 2.5\r\n# A B M N\r\n1 1 2 3 4\r\n2 1 2 4 5\r\n"));
  // Positions follow the rows after a line holding only #. Electrode k lies at X = (k−1)·2.5, so
  // electrode 2 is at 2.5 and electrode 24 at 23·2.5 = 57.5, with Y and Z both 0.
  EXPECT_THAT(text, HasSubstr("\r\n111 21 22 23 24\r\n#\r\n# X Y Z\r\n1 0 0 0\r\n2 2.5 0 0\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\n24 57.5 0 0\r\n#\r\n"));

  // The file just written must pass check in strict mode, which reports the same 111 rows and 21
  // injections.
  const testing::ToolOutcome check = Run({"check", "--strict", file});
  EXPECT_EQ(check.status, 0) << check.err;
  EXPECT_THAT(check.out, HasSubstr("21 current injections; dipole-dipole a=1 n=1-6: 111 rows; 0 "
                                   "reciprocal pairs; largest |K| 2638.9"));
  // Loading runs against a simulated instrument whose state is kept in a file under work_.
  const testing::ToolOutcome load =
      Run({"--simulate", "--simulate-state", work_.Path("instrument.bin"), "load", file});
  EXPECT_EQ(load.status, 0) << load.err;
}

TEST_F(SequenceCommandTest, TakesPositionsFromACsvAndWritesToStandardOutput) {
  // The CSV gives x and z only; each z fills the Z column and Y stays 0.
  const std::string positions =
      work_.Write("line.csv", "x,z\r\n0,100.25\r\n5,100.5\r\n10,100.75\r\n15,101\r\n");
  // Four Wenner electrodes give the single row 1 4 2 3, and --reciprocals adds the swapped 2 3 1
  // 4, hence 2 rows and 2 injections. With -o -, the program goes to standard output and the
  // summary moves to standard error.
  const testing::ToolOutcome made = Run({"sequence", "wenner", "--electrodes", "4", "--positions",
                                         positions, "--reciprocals", "-o", "-"});
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_THAT(made.out,
              HasSubstr("# A B M N\r\n1 1 4 2 3\r\n2 2 3 1 4\r\n#\r\n# X Y Z\r\n"
                        "1 0 0 100.25\r\n2 5 0 100.5\r\n3 10 0 100.75\r\n4 15 0 101\r\n"));
  EXPECT_THAT(made.err, StartsWith("standard output: 2 rows of wenner, 2 current injections"));
}

// Electrode 128 shares the remote electrode's byte: a program that uses it is written, with a
// warning where it is made; one that stops below it has none.
TEST_F(SequenceCommandTest, WarnsOfElectrode128WhereTheProgramIsMade) {
  // 130 electrodes reach electrode 128, so the program is still written with status 0, but a
  // warning goes to standard error. 127 electrodes never reach it, and standard error stays empty.
  const testing::ToolOutcome large =
      Run({"sequence", "wenner", "--electrodes", "130", "-o", work_.Path("large.swi")});
  EXPECT_EQ(large.status, 0) << large.err;
  EXPECT_THAT(large.err, HasSubstr("warning: the program uses electrode 128, which the instrument "
                                   "stores as the byte of the remote electrode 0"));
  const testing::ToolOutcome small =
      Run({"sequence", "wenner", "--electrodes", "127", "-o", work_.Path("small.swi")});
  EXPECT_EQ(small.status, 0) << small.err;
  EXPECT_EQ(small.err, "");
}

// Refused as usage errors (status 2), or failed with nothing written (status 1).
TEST_F(SequenceCommandTest, RefusesWhatCannotBeMade) {
  const std::string positions = work_.Write("short.csv", "x,y,z\n0,0,0\n1,0,0\n");
  const std::string output = work_.Path("out.swi");
  struct Case {
    Arguments arguments;
    int status;
    std::string says;
  };
  // Each case gives the arguments after "sequence -o out.swi", the exit status and a piece of
  // standard error. Status 2 marks a refused command line. Status 1 marks a valid command line
  // whose program cannot be made: n=4 with 5 electrodes (a=1 needs n+3 = 7), 573952 bytes against
  // the 524288 limit, or a CSV of 2 positions for 4 electrodes.
  const Case cases[] = {
      {{"dipole-dipole", "--electrodes", "3"}, 2, "--electrodes: Value 3 not in range 4 to 255"},
      {{"dipole-dipole", "--electrodes", "256"}, 2, "not in range 4 to 255"},
      {{"dd", "--electrodes", "24"}, 2, "array: dd not in"},
      {{"wenner", "--electrodes", "24", "--a", "3-1"}, 2, "'3-1' is no LIST"},
      {{"wenner", "--electrodes", "24", "--n", "0"}, 2, "'0' is no LIST"},
      {{"wenner", "--electrodes", "24", "--spacing", "2", "--positions", positions},
       2,
       "excludes --positions"},
      {{"dipole-dipole", "--electrodes", "5", "--n", "4"}, 1, "No row of the dipole-dipole array"},
      {{"dipole-dipole", "--electrodes", "255", "--a", "1-20", "--n", "1-40", "--reciprocals"},
       1,
       "The program of 142544 rows would not fit in the instrument: the memory image needs "
       "573952 bytes, more than the limit of 524288 bytes; at most 130170 rows fit"},
      {{"wenner", "--electrodes", "4", "--positions", positions},
       1,
       positions + ":3: the file gives 2 positions for 4 electrodes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.arguments));
    // Options may come before the array name, since every case runs as sequence -o out.swi
    // followed by its own arguments.
    Arguments line = {"sequence", "-o", output};
    line.insert(line.end(), c.arguments.begin(), c.arguments.end());
    const testing::ToolOutcome outcome = Run(line);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_THAT(outcome.err, HasSubstr(c.says));
    // All cases share one output path, so this check also proves that no case left a file behind
    // that a later case could be blamed for.
    EXPECT_FALSE(std::filesystem::exists(output));
  }
  // 2 electrodes is a usage error (status 2) regardless of the output. With 4 electrodes the line
  // is valid, and -o naming the --positions file is reported instead, leaving the CSV unchanged.
  const testing::ToolOutcome over =
      Run({"sequence", "wenner", "--electrodes", "2", "--positions", positions, "-o", positions});
  EXPECT_EQ(over.status, 2);
  const testing::ToolOutcome overInput =
      Run({"sequence", "wenner", "--electrodes", "4", "--positions", positions, "-o", positions});
  EXPECT_EQ(overInput.status, 1);
  EXPECT_THAT(overInput.err, HasSubstr("is the input file"));
  EXPECT_EQ(testing::ReadAll(positions), "x,y,z\n0,0,0\n1,0,0\n");
}

}  // namespace
}  // namespace vemrak
