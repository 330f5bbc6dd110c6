// "convert" as a user runs it: programs from the field's tools become program files and back,
// every row and point kept, the result checked, and no input ever replaced.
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
using Arguments = std::vector<std::string>;

// Puts "convert" first, so each test passes only the inputs and options; the tool runs with logs_
// as in the other command tests.
class ConvertCommandTest : public ::testing::Test {
 protected:
  testing::ToolOutcome Run(Arguments arguments) {
    arguments.insert(arguments.begin(), "convert");
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// .swi -> .shm -> .swi keeps every row and every point, points in number order.
TEST_F(ConvertCommandTest, RoundTripKeepsEveryRowAndPoint) {
  // The points are given out of order (1, 3, 2, 4), the second row uses electrode 0 in B, and the
  // z values carry three decimals; all of this must survive both conversions.
  const std::string original =
      work_.Write("north.swi",
                  "# A B M N\r\n1 1 2 3 4\r\n2 1 0 3 4\r\n3 4 3 2 1\r\n# X Y Z\r\n1 0 0 101.368\r\n"
                  "3 5 0 101.7\r\n2 2.5 0 101.524\r\n4 7.5 -1.25 101.9\r\n");
  // The summary line counts 3 rows and 4 electrodes, one electrode per "# X Y Z" point.
  const testing::ToolOutcome out = Run({original, "-o", work_.Path("north.shm")});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, original + " -> " + work_.Path("north.shm") + ": 3 rows, 4 electrodes\n");
  // The .shm form holds the electrode count, then the points sorted by number (2.5 before 5) and
  // separated by tabs, then the data count, then the A B M N rows without their row numbers,
  // electrode 0 kept as 0, and finally a closing 0.
  EXPECT_EQ(testing::ReadAll(work_.Path("north.shm")),
            "4# Number of electrodes\n# x y z\n0\t0\t101.368\n2.5\t0\t101.524\n5\t0\t101.7\n"
            "7.5\t-1.25\t101.9\n3# Number of data\n# a b m n\n1\t2\t3\t4\n1\t0\t3\t4\n4\t3\t2\t1\n"
            "0\n");
  // Back in .swi, a comment names the source by file name only, the rows are renumbered 1 to 3,
  // each section is closed by "#", and the points are now in number order.
  const testing::ToolOutcome back = Run({work_.Path("north.shm"), "-o", work_.Path("back.swi")});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(testing::ReadAll(work_.Path("back.swi")),
            "# converted by vemrak2 from north.shm\r\n# A B M N\r\n1 1 2 3 4\r\n2 1 0 3 4\r\n"
            "3 4 3 2 1\r\n#\r\n# X Y Z\r\n1 0 0 101.368\r\n2 2.5 0 101.524\r\n3 5 0 101.7\r\n"
            "4 7.5 -1.25 101.9\r\n#\r\n");
}

// Without --positions the rows still make a .swi, and the summary says that no "# X Y Z" rows were
// written. A positions file with only x and z columns gives each point y 0, so point 1 at x 0
// reads "1 0 0 0". A .shm needs positions, so the bare rows are refused there with status 1.
TEST_F(ConvertCommandTest, CsvRowsTakePositionsOrSaySoWithout) {
  const std::string rows = work_.Write("seq.csv", "a,b,m,n\r\n1,2,3,4\r\n2,3,4,5\r\n");
  const testing::ToolOutcome bare = Run({rows, "-o", work_.Path("bare.swi")});
  ASSERT_EQ(bare.status, 0) << bare.err;
  EXPECT_THAT(bare.out, HasSubstr("2 rows, 0 electrodes (no positions, so no \"# X Y Z\" rows"));
  const std::string positions = work_.Write("line.csv", "x,z\n0,0\n1,0\n2,0\n3,0\n4,0\n");
  const testing::ToolOutcome placed =
      Run({rows, "--positions", positions, "-o", work_.Path("placed.swi")});
  ASSERT_EQ(placed.status, 0) << placed.err;
  EXPECT_EQ(placed.err, "");
  EXPECT_THAT(testing::ReadAll(work_.Path("placed.swi")), HasSubstr("# X Y Z\r\n1 0 0 0\r\n"));
  const testing::ToolOutcome noShm = Run({rows, "-o", work_.Path("rows.shm")});
  EXPECT_EQ(noShm.status, 1);
  EXPECT_THAT(noShm.err, HasSubstr("gives no positions"));
}

// Several inputs go into a folder, one output each; the check's warnings are shown at the
// input's own line.
TEST_F(ConvertCommandTest, SeveralInputsIntoAFolderWithTheirWarnings) {
  const std::string first = work_.Write("a.ohm", "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 2 2 0\n");
  const std::string second = work_.Write("b.dat", "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 0 2 0\n");
  std::filesystem::create_directory(work_.Path("out"));
  const testing::ToolOutcome outcome = Run({first, second, "-o", work_.Path("out/")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(std::filesystem::exists(work_.Path("out/a.swi")));
  EXPECT_TRUE(std::filesystem::exists(work_.Path("out/b.swi")));
  EXPECT_THAT(outcome.err, HasSubstr(first + ":7: warning[electrode-twice]"));
  EXPECT_EQ(Run({first, second, "-o", work_.Path("one.swi")}).status, 2);
}

TEST_F(ConvertCommandTest, RefusesToReplaceAnInputAndLocatesInputErrors) {
  const std::string input = work_.Write("a.ohm", "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 2 0\n");
  const testing::ToolOutcome bad = Run({input, "-o", work_.Path("a.swi")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_THAT(bad.err, HasSubstr(input + ":7: this data has 3 columns"));
  EXPECT_FALSE(std::filesystem::exists(work_.Path("a.swi")));
  const std::string swi = work_.Write("b.swi", "# A B M N\r\n1 1 2 3 4\r\n");
  const testing::ToolOutcome over = Run({swi, "--to", "swi", "-o", swi});
  EXPECT_EQ(over.status, 1);
  EXPECT_THAT(over.err, HasSubstr("is the input file"));
  EXPECT_EQ(testing::ReadAll(swi), "# A B M N\r\n1 1 2 3 4\r\n");
}

// Field files that used to load wrong electrodes or move positions without a word: each is read
// as it means, and what a format cannot hold is said at the input's own line.
TEST_F(ConvertCommandTest, ASemicolonSheetWithDecimalCommasKeepsItsElectrodes) {
  // The rows file has a rho column before a b m n, with a decimal comma in it. The electrodes come
  // from the named columns, not the first four, and the commas of the positions become points (0,5
  // gives 0.5).
  const std::string rows = work_.Write("semi.csv", "rho;a;b;m;n\n12,5;1;2;3;4\n");
  const std::string positions =
      work_.Write("pos.csv", "x;y;z\n0,5;0;0,25\n1,5;0;0,5\n2,5;0;0,5\n3,5;0;0,5\n");
  const testing::ToolOutcome outcome =
      Run({rows, "--positions", positions, "-o", work_.Path("semi.swi")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(testing::ReadAll(work_.Path("semi.swi")),
            "# converted by vemrak2 from semi.csv\r\n# A B M N\r\n1 1 2 3 4\r\n#\r\n# X Y Z\r\n"
            "1 0.5 0 0.25\r\n2 1.5 0 0.5\r\n3 2.5 0 0.5\r\n4 3.5 0 0.5\r\n#\r\n");
}

// ResIPy's electrode table: its remote electrode is no point, and rows naming it mean 0.
TEST_F(ConvertCommandTest, ResIPysRemoteElectrodeBecomesElectrodeZero) {
  const std::string rows = work_.Write("seq.csv", "a,b,m,n\n1,3,2,3\n");
  const std::string positions =
      work_.Write("elec.csv",
                  "label,x,y,z,buried,remote\n1,0,0,0,False,False\n2,2,0,0,False,False\n"
                  "3,-500,0,0,False,True\n");
  const testing::ToolOutcome outcome =
      Run({rows, "--positions", positions, "-o", work_.Path("pd.swi")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(testing::ReadAll(work_.Path("pd.swi")), HasSubstr("# A B M N\r\n1 1 0 2 0\r\n"));
  EXPECT_THAT(outcome.err, HasSubstr(positions + ":1: note: the column 'buried' gives no "
                                                 "position and is left out"));
}

// UTM coordinates: said at the input's line before the single rounds them; --origin keeps every
// millimetre and the file records the origin; a unified output keeps every digit.
TEST_F(ConvertCommandTest, MapCoordinatesAreToldAndKeptWithALocalOrigin) {
  const std::string utm = work_.Write("utm.ohm",
                                      "2\n# x y z\n500000.125 5412345.678 101.25\n"
                                      "500002.125 5412345.678 101.5\n1\n# a b m n\n1 0 2 0\n0\n");
  const testing::ToolOutcome rounded = Run({utm, "-o", work_.Path("utm.swi")});
  ASSERT_EQ(rounded.status, 0) << rounded.err;
  EXPECT_THAT(rounded.err, HasSubstr(utm + ":3: warning[single-precision]: electrode 1: y "
                                           "5412345.678 is stored as 5412345.5, 0.178 away"));
  const testing::ToolOutcome local = Run({utm, "--origin", "auto", "-o", work_.Path("local.swi")});
  ASSERT_EQ(local.status, 0) << local.err;
  EXPECT_EQ(local.err, "");
  EXPECT_EQ(testing::ReadAll(work_.Path("local.swi")),
            "# converted by vemrak2 from utm.ohm\r\n# local origin 500000.125 5412345.678 101.25 "
            "subtracted from the coordinates (add it back for map coordinates)\r\n# A B M N\r\n"
            "1 1 0 2 0\r\n#\r\n# X Y Z\r\n1 0 0 0\r\n2 2 0 0.25\r\n#\r\n");
  ASSERT_EQ(Run({utm, "-o", work_.Path("again.ohm")}).status, 0);
  EXPECT_THAT(testing::ReadAll(work_.Path("again.ohm")),
              HasSubstr("500002.125\t5412345.678\t101.5\n"));
}

// Between unified files every column and every electrode stays; into a program file the
// columns it cannot hold are named.
TEST_F(ConvertCommandTest, UnifiedFilesKeepTheirDataColumns) {
  // 300 electrodes let the row name electrode 300, and the extra columns rhoa and err come along;
  // converting .shm to .ohm keeps the row and both columns as they were.
  std::string text = "300\n# x y z\n";
  for (int k = 0; k < 300; ++k)
    text += std::to_string(k) + " 0 0\n";
  text += "1\n# a b m n rhoa err\n1 300 2 3 105.3 0.03\n0\n";
  const std::string input = work_.Write("long.shm", text);
  const testing::ToolOutcome kept = Run({input, "-o", work_.Path("long.ohm")});
  ASSERT_EQ(kept.status, 0) << kept.err;
  EXPECT_THAT(testing::ReadAll(work_.Path("long.ohm")),
              HasSubstr("# a b m n rhoa err\n1\t300\t2\t3\t105.3\t0.03\n"));
  // A .swi has no place for rhoa, so the conversion succeeds, and a note without a line number
  // names the dropped column.
  const std::string small =
      work_.Write("small.shm", "2\n# x z\n0 0\n1 0\n1\n# a b m n rhoa\n1 0 2 0 12.5\n0\n");
  const testing::ToolOutcome swi = Run({small, "-o", work_.Path("small.swi")});
  ASSERT_EQ(swi.status, 0) << swi.err;
  EXPECT_THAT(swi.err, HasSubstr(small + ": note: the column rhoa cannot go into a program file"));
}

// One refused conversion. what titles the instance, files alternates names and contents to be
// written into work_, line is the command after "convert", and says is text expected on err.
struct Refusal {
  const char* what;
  std::vector<std::string> files;  // name, then text, in turn
  std::vector<std::string> line;   // the command line; a name with "." or "/" is a path
  std::string says;
};

class ConvertRefuses : public ConvertCommandTest, public ::testing::WithParamInterface<Refusal> {};

// What would write a wrong or unusable file is refused before anything is written.
TEST_P(ConvertRefuses, BeforeWritingAnything) {
  std::vector<std::string> arguments;
  // A name may include a folder, as a/line.swi does, so its parent folder is made before writing.
  for (std::size_t i = 0; i + 1 < GetParam().files.size(); i += 2) {
    std::filesystem::create_directories(
        std::filesystem::path(work_.Path(GetParam().files[i])).parent_path());
    work_.Write(GetParam().files[i], GetParam().files[i + 1]);
  }
  // Words with a dot or a slash, such as a.swi or out/, become paths under work_; options like -o
  // and --to, and values like shm, pass unchanged.
  for (const std::string& word : GetParam().line)
    arguments.push_back(word.find_first_of("./") == std::string::npos ? word : work_.Path(word));
  // out is made empty beforehand, so the final is_empty check shows that nothing at all was
  // written, not only that the command failed.
  std::filesystem::create_directories(work_.Path("out"));
  const testing::ToolOutcome outcome = Run(arguments);
  EXPECT_NE(outcome.status, 0);
  EXPECT_THAT(outcome.err, HasSubstr(GetParam().says));
  EXPECT_TRUE(std::filesystem::is_empty(work_.Path("out")));
}

// The rows name electrode 8 while points exist only for 1 to 3, so a .shm could not place it. Two
// inputs called line.swi would both land on out/line.shm. A unit of feet in a unified file's
// header (x/ft) is refused.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ConvertRefuses,
    ::testing::Values(
        Refusal{"RowsNamingElectrodesWithoutPoints",
                {"gaps.swi", "# A B M N\n1 1 2 3 8\n# X Y Z\n1 0 0 0\n2 1 0 0\n3 2 0 0\n"},
                {"gaps.swi", "-o", "out/gaps.shm"},
                "gaps.swi:2: the rows name electrode 8, which has no position"},
        Refusal{"TwoInputsOfOneName",
                {"a/line.swi", "# A B M N\n1 1 2 3 4\n", "b/line.swi", "# A B M N\n1 1 2 3 4\n"},
                {"a/line.swi", "b/line.swi", "--to", "shm", "-o", "out/"},
                "would both be written to"},
        Refusal{"FeetInAUnifiedFile",
                {"ft.ohm", "1\n# x/ft z\n0 0\n0\n"},
                {"ft.ohm", "-o", "out/ft.swi"},
                "is in 'ft'"}),
    [](const auto& info) { return std::string(info.param.what); });

// 0-based rows as Python writes them, and pyGIMLi's elevation in y.
TEST_F(ConvertCommandTest, FirstElectrodeAndElevationFromY) {
  // --first-electrode 0 reads 0 as electrode 1 and 1 as 2, while -1 becomes 0, so 0,-1,1,-1 is
  // written 1 0 2 0.
  const std::string rows = work_.Write("py.csv", "a,b,m,n\n0,-1,1,-1\n");
  ASSERT_EQ(Run({rows, "--first-electrode", "0", "-o", work_.Path("py.swi")}).status, 0);
  EXPECT_THAT(testing::ReadAll(work_.Path("py.swi")), HasSubstr("# A B M N\r\n1 1 0 2 0\r\n"));
  const std::string flat =
      work_.Write("flat.ohm", "2\n# x y z\n0 101.5 0\n2 101.25 0\n1\n# a b m n\n1 0 2 0\n0\n");
  const testing::ToolOutcome told = Run({flat, "-o", work_.Path("flat.swi")});
  EXPECT_THAT(told.err, HasSubstr(flat + ":3: note: y varies and z is 0 on every electrode: "
                                         "elevation in y? Then convert with --elevation-from y"));
  ASSERT_EQ(Run({flat, "--elevation-from", "y", "-o", work_.Path("up.swi")}).status, 0);
  EXPECT_THAT(testing::ReadAll(work_.Path("up.swi")),
              HasSubstr("# X Y Z\r\n1 0 0 101.5\r\n2 2 0 101.25\r\n"));
}

// A file name with a newline cannot start a line of the written file.
TEST_F(ConvertCommandTest, ControlCharactersOfANameStayInTheComment) {
  // The newline inside the name is written as \x0A, so the comment stays on one line and the next
  // line is still "# A B M N".
  const std::string input = work_.Write("two\nlines.swi", "# A B M N\n1 1 2 3 4\n");
  ASSERT_EQ(Run({input, "-o", work_.Path("out.swi")}).status, 0);
  EXPECT_THAT(testing::ReadAll(work_.Path("out.swi")),
              ::testing::StartsWith("# converted by vemrak2 from two\\x0Alines.swi\r\n# A B M N"));
}

}  // namespace
}  // namespace vemrak
