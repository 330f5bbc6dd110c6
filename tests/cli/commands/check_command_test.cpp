// Runs "check" as a user would: every problem listed with its line, the summaries, the exit
// status, and the JSON form.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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

// Three separate problems: a bad value, a header in lower case whose row is lost, two rows
// separated by tabs.
constexpr char kThreeProblems[] =
    "# A B M N\r\n1 1 2 x 4\r\n2 1 2 3 4\r\n# x y z\r\n1 0 0 0\r\n# X Y Z\r\n2 0 0 0\r\n"
    "3\t1\t0\t0\r\n4\t2\t0\t0\r\n";

// A file with no findings: both section headers exact, single spaces, CRLF line ends, and a point
// for each of electrodes 1 to 4 that the row names. Its decimal and negative coordinates (1.5,
// -0.25) must draw no finding. The exit status cases, the missing file test and the short-name
// test use it as the file that checks clean.
constexpr char kClean[] =
    "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n1 0 0 0\r\n2 1.5 0 -0.25\r\n3 3 0 0\r\n4 4.5 0 0\r\n";

// Each test gets a fresh work_ for the files it checks and a separate logs_ that only RunTool
// receives, so what the runner keeps there never mixes with the files under test.
class CheckCommandTest : public ::testing::Test {
 protected:
  // Runs the built tool named by VEMRAK2_BINARY with exactly these arguments. The outcome carries
  // the exit status and the text of out and err for the assertions.
  Outcome Run(std::vector<std::string> arguments) {
    return testing::RunTool(VEMRAK2_BINARY, std::move(arguments), logs_);
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

TEST_F(CheckCommandTest, ListsEveryProblemWithItsLine) {
  const std::string path = work_.Write("north.swi", kThreeProblems);
  const Outcome outcome = Run({"check", path});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            path +
                ":2: error[bad-integer]: column 4 (M): 'x' is not a valid integer value. Write A, "
                "B, M and N as whole numbers (decimal, or hexadecimal after \"$\" or \"0x\").\n" +
                path +
                ":3: warning[no-point]: column 2 (A): no \"# X Y Z\" row gives the position of A "
                "(1), M (3), N (4). Add the point, or correct the electrode number.\n" +
                path +
                ":4: error[near-header]: \"# x y z\" is no section header, so the 1 row under "
                "it is ignored. Write the header exactly \"# X Y Z\": upper case, single spaces, "
                "nothing before or after it.\n" +
                path +
                ":8: error[separator]: the fields are separated by tabs; the format needs single "
                "spaces (and 1 more row like it, the last on line 9). Replace the tabs between "
                "the fields by single spaces, or run 'vemrak2 check --fix -o FIXED.swi FILE', "
                "which writes the file mended.\n");
  EXPECT_EQ(outcome.out,
            path +
                ": 1 \"# A B M N\" section, 1 \"# X Y Z\" section; 2 A B M N rows, 3 X Y Z rows; "
                "block of 81 bytes from page 1, shown as north.swi\n" +
                path +
                ": 1 current injection; dipole-dipole a=1 n=1: 1 row; 0 reciprocal pairs\n"
                "image: 512 bytes, 2 pages of 256 bytes, 0.1% of the instrument's 524288 bytes\n");
}

// --page-size 128 replaces the default of 256 in every figure. Each file's block begins on a page
// of its own, so B.SWI starts at page 6 even though page 5 still has 640 - 564 = 76 bytes free.
TEST_F(CheckCommandTest, SummarisesEachFileAndTheImageAtThePageSizeGiven) {
  const std::string first = work_.Write("A.SWI", testing::ProgramWithRows(100, 10));
  const std::string second = work_.Write("B.SWI", testing::ProgramWithRows(0, 1));
  const Outcome outcome = Run({"check", "--page-size", "128", first, second});
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  // 34 + 400 + 130 = 564 bytes from page 1 to page 5; 47 bytes on page 6; the image ends at 7.
  EXPECT_THAT(outcome.out, HasSubstr("A.SWI: 1 \"# A B M N\" section, 1 \"# X Y Z\" section; "
                                     "100 A B M N rows, 10 X Y Z rows; block of 564 bytes "
                                     "from page 1, shown as A.SWI\n"));
  EXPECT_THAT(outcome.out,
              HasSubstr("B.SWI: 1 \"# A B M N\" section, 1 \"# X Y Z\" section; "
                        "0 A B M N rows, 1 X Y Z row; block of 47 bytes from page 6, shown as "
                        "B.SWI\n"));
  // Pages 0 to 6 at 128 bytes make 7 × 128 = 896 bytes. 896 / 524288 ≈ 0.17% prints as 0.2%.
  EXPECT_THAT(outcome.out, HasSubstr("image: 896 bytes, 7 pages of 128 bytes, 0.2%"));
}

// One exit status case. name titles the test instance and is all PrintTo shows, text becomes
// T.SWI, options go between "check" and the path, and status is the expected exit code.
struct StatusCase {
  const char* name;
  std::string text;
  std::vector<std::string> options;
  int status;
};

// Prints only the name, so a failing case does not dump its file text into the report; TooLarge
// alone carries 131000 rows.
void PrintTo(const StatusCase& c, std::ostream* out) {
  *out << c.name;
}

class ExitStatus : public CheckCommandTest, public ::testing::WithParamInterface<StatusCase> {};

// Builds "check", then the case's options, then the path, so options always come before the file
// name.
TEST_P(ExitStatus, FollowsErrorsAndStrictWarnings) {
  std::vector<std::string> arguments{"check"};
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  arguments.push_back(work_.Write("T.SWI", GetParam().text));
  EXPECT_EQ(Run(arguments).status, GetParam().status);
}

// A clean file gives status 0 with or without --strict, and so does a file with only warnings;
// --strict turns those warnings into status 1. An error, or a program too large for the
// instrument, gives 1. A usage error such as a page size of 0 or an unknown option gives 2. The
// last lambda names each instance by its name field.
INSTANTIATE_TEST_SUITE_P(
    Files, ExitStatus,
    ::testing::Values(StatusCase{"Clean", kClean, {}, 0},
                      StatusCase{"CleanStrict", kClean, {"--strict"}, 0},
                      StatusCase{"Warning", testing::kExampleProgram, {}, 0},
                      StatusCase{"WarningStrict", testing::kExampleProgram, {"--strict"}, 1},
                      StatusCase{"Error", "# X Y Z\r\n1 0 0\r\n", {}, 1},
                      StatusCase{"TooLarge", testing::ProgramWithRows(131000, 0), {}, 1},
                      StatusCase{"BadPageSize", testing::kExampleProgram, {"--page-size", "0"}, 2},
                      StatusCase{"UnknownOption", testing::kExampleProgram, {"--frob"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A file that cannot be opened yields an error line with no line number and makes the status 1,
// yet the readable file is still checked and summarised. The image line is left out because the
// image would lack the missing file.
TEST_F(CheckCommandTest, ReportsAMissingFileAndChecksTheOthers) {
  const std::string missing = work_.Path("missing.swi");
  const std::string good = work_.Write("GOOD.SWI", kClean);
  const Outcome outcome = Run({"check", missing, good});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, missing + ": error[cannot-read]: Cannot open file " + missing +
                             ". Check the file's name and that you may read it.\n");
  EXPECT_THAT(outcome.out, HasSubstr("GOOD.SWI: 1 \"# A B M N\" section"));
  // Neither the file that was not read nor an image of files that cannot all be read is described.
  EXPECT_THAT(outcome.out, ::testing::Not(HasSubstr("missing.swi")));
  EXPECT_THAT(outcome.out, ::testing::Not(HasSubstr("image:")));
}

// With --json every finding and summary goes to out as one JSON object, and err stays empty. The
// four text findings reappear as errors 3 and warnings 1. field is 3 where the text said column 4
// (M), and message is the short statement without the advice. The separator finding keeps its
// grouping as more 1 and lastLine 9.
TEST_F(CheckCommandTest, JsonHoldsTheFindingsAndSummaries) {
  const std::string path = work_.Write("north.swi", kThreeProblems);
  const Outcome outcome = Run({"check", "--json", path});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "");
  QJsonParseError error;
  const QJsonDocument document =
      QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out), &error);
  ASSERT_EQ(error.error, QJsonParseError::NoError) << outcome.out;
  const QJsonObject root = document.object();
  EXPECT_EQ(root["errors"].toInt(), 3);
  EXPECT_EQ(root["warnings"].toInt(), 1);
  EXPECT_EQ(root["image"].toObject()["bytes"].toInt(), 512);
  const QJsonObject file = root["files"].toArray()[0].toObject();
  EXPECT_EQ(file["path"].toString().toStdString(), path);
  EXPECT_EQ(file["xyzRows"].toInt(), 3);
  EXPECT_EQ(file["blockBytes"].toInt(), 81);
  const QJsonObject first = file["findings"].toArray()[0].toObject();
  EXPECT_EQ(first["code"].toString(), "bad-integer");
  EXPECT_EQ(first["line"].toInt(), 2);
  EXPECT_EQ(first["field"].toInt(), 3);
  EXPECT_EQ(first["fieldName"].toString(), "M");
  EXPECT_EQ(first["severity"].toString(), "error");
  EXPECT_EQ(first["message"].toString(), "'x' is not a valid integer value");
  const QJsonObject last = file["findings"].toArray().last().toObject();
  EXPECT_EQ(last["code"].toString(), "separator");
  EXPECT_EQ(last["more"].toInt(), 1);
  EXPECT_EQ(last["lastLine"].toInt(), 9);
}

// Two files whose names the instrument shows alike but for their "~N" part are warned about,
// by check and by load, since in the field only that part tells them apart.
TEST_F(CheckCommandTest, WarnsOfFilesTheInstrumentShowsAlmostAlike) {
  // Both names share their first six letters, PROFIL, so the instrument shows them as PROFIL~1.SWI
  // and PROFIL~2.SWI in the order given, and only the second file gets the warning. --strict makes
  // that warning status 1; plain check stays 0.
  const std::string north = work_.Write("profile_north.swi", kClean);
  const std::string south = work_.Write("profile_south.swi", kClean);
  const Outcome outcome = Run({"check", "--strict", north, south});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err,
            south + ": warning[short-name]: shown on the instrument as PROFIL~2.SWI, and " + north +
                " as PROFIL~1.SWI: only the ~N part tells them apart in the field. "
                "Give the files names that differ in their first six letters.\n");
  EXPECT_THAT(outcome.out, HasSubstr("shown as PROFIL~1.SWI\n"));
  EXPECT_EQ(Run({"check", north, south}).status, 0);
  // load on the simulated instrument, its memory kept in i.bin, warns the same way but still
  // succeeds.
  const Outcome load =
      Run({"--simulate", "--simulate-state", work_.Path("i.bin"), "load", north, south});
  EXPECT_EQ(load.status, 0) << load.err;
  EXPECT_THAT(load.err, HasSubstr("warning[short-name]"));
}

// A whole sheet saved with semicolons and decimal commas: check names the rows and --fix; --fix
// writes the mended file, tells each kind of change, and the mended file checks clean. What it
// cannot mend stays an error, and it never writes over its input.
TEST_F(CheckCommandTest, FixMendsASpreadsheetsFile) {
  // As a spreadsheet writes it: fields separated by semicolons with trailing empty fields, a
  // section end written as "#;;;;", and decimal commas in the coordinates.
  const std::string sheet =
      work_.Write("SHEET.SWI",
                  "# A B M N;;;;\r\n1;1;2;3;4;;\r\n2;1;3;2;4;;\r\n#;;;;\r\n"
                  "# X Y Z;;;\r\n1;0,5;0;0\r\n2;1,5;0;0\r\n3;2,5;0;0\r\n4;3,5;0;0\r\n");
  // Without --fix the semicolon header is not taken as a header, so its 2 rows are reported as
  // ignored, and the error points the user to --fix.
  const Outcome told = Run({"check", sheet});
  EXPECT_EQ(told.status, 1);
  EXPECT_THAT(told.err, HasSubstr(sheet + ":1: error[near-header]: \"# A B M N;;;;\" is no section "
                                          "header, so the 2 rows under it are ignored (their "
                                          "fields separated by semicolons)"));
  EXPECT_THAT(told.err, HasSubstr("run 'vemrak2 check --fix -o FIXED.swi FILE'"));
  const std::string fixed = work_.Path("FIXED.SWI");
  const Outcome mended = Run({"check", "--fix", "-o", fixed, sheet});
  EXPECT_EQ(mended.status, 0) << mended.err;
  EXPECT_THAT(mended.out, HasSubstr(sheet + ":2: mended: fields separated by semicolons (6 lines, "
                                            "the first here)\n"));
  EXPECT_THAT(mended.out, HasSubstr(sheet + ":6: mended: decimal commas made decimal points"));
  // The mended text drops the trailing empty fields, puts single spaces between fields, reduces
  // "#;;;;" to "#", turns commas into points and keeps CRLF line ends; the file then passes
  // --strict.
  EXPECT_EQ(testing::ReadAll(fixed),
            "# A B M N\r\n1 1 2 3 4\r\n2 1 3 2 4\r\n#\r\n# X Y Z\r\n"
            "1 0.5 0 0\r\n2 1.5 0 0\r\n3 2.5 0 0\r\n4 3.5 0 0\r\n");
  EXPECT_EQ(Run({"check", "--strict", fixed}).status, 0);

  // This row's third field is empty, which --fix leaves to the user: it reports the lines it could
  // not mend and exits 1.
  const std::string broken = work_.Write("BROKEN.SWI", "# A B M N\r\n1;1;;3;4\r\n");
  const Outcome left = Run({"check", "--fix", "-o", work_.Path("LEFT.SWI"), broken});
  EXPECT_EQ(left.status, 1);
  EXPECT_THAT(left.err, HasSubstr("could not be mended: edit those lines"));
  // Writing over the input, or --fix without -o, is a usage error with status 2, and afterwards
  // the sheet still starts with its own header.
  EXPECT_EQ(Run({"check", "--fix", "-o", sheet, sheet}).status, 2);
  EXPECT_EQ(Run({"check", "--fix", sheet}).status, 2);
  EXPECT_THAT(testing::ReadAll(sheet), ::testing::StartsWith("# A B M N;;;;"));
}

}  // namespace
}  // namespace vemrak
