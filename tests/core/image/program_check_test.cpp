/*
 * Tests the program check, which reads a program text and reports findings that each carry a
 * severity, a code, a line and a count of later rows reported with it. The parameterised cases
 * compare those fields and ignore the wording. The other tests check several things: a file with
 * several faults still yields its row counts and its good rows; an error names its field; the
 * first reader error matches what BuildImageOnly throws for the same file; an unreadable path
 * gives one error; and sequences generated for every array draw no finding.
 */
#include "core/image/program_check.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/image/memory_image.h"
#include "core/image/program_files.h"
#include "core/image/program_text.h"
#include "core/survey/electrode_arrays.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using namespace std::string_literals;

// What a finding is, without its wording.
struct Found {
  Severity severity;
  std::string code;
  std::int64_t line;
  std::int64_t more = 0;  // later rows told with it
  // The defaulted comparison covers all four fields, so a case fails when only the count of later
  // rows differs.
  bool operator==(const Found&) const = default;
};

// Lets gtest print a Found readably in a failed expectation instead of dumping its bytes.
void PrintTo(const Found& f, std::ostream* out) {
  *out << (f.severity == Severity::kError ? "error " : "warning ") << f.code << " line " << f.line
       << " and " << f.more << " more";
}

// Keeps the check's own order of findings, so every expected list must be written in that order as
// well as with those members.
std::vector<Found> FoundIn(const std::string& text) {
  std::vector<Found> found;
  // The file name is always "T.SWI"; only the text varies between cases.
  for (const Finding& f : CheckProgramText("T.SWI", text).findings)
    found.push_back({f.severity, f.code, f.line, f.more});
  return found;
}

// Short names that keep the case table below readable.
constexpr Severity kE = Severity::kError;
constexpr Severity kW = Severity::kWarning;

struct CheckCase {
  const char* name;
  std::string text;
  std::vector<Found> found;
};

void PrintTo(const CheckCase& c, std::ostream* out) {
  *out << c.name;
}

class Fixtures : public ::testing::TestWithParam<CheckCase> {};

// A case passes only when the findings equal its list exactly: an extra, missing or reordered
// finding fails it.
TEST_P(Fixtures, GiveExactlyTheirFindings) {
  EXPECT_EQ(FoundIn(GetParam().text), GetParam().found);
}

std::string XyzRows(int count) {
  std::string text = "# X Y Z\r\n";
  for (int i = 0; i < count; ++i)
    text += std::to_string(i % 256) + (i < 256 ? "" : "0") + " 1 2 3\r\n";
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Files, Fixtures,
    ::testing::Values(
        CheckCase{"ExampleWithoutPointsForSomeElectrodes",
                  testing::kExampleProgram,
                  {{kW, "no-point", 3}, {kW, "no-point", 4}}},
        CheckCase{"RemoteElectrodes", "# A B M N\r\n1 1 0 2 0\r\n2 1 0 2 3\r\n", {}},
        CheckCase{"ElectrodeTwice", "# A B M N\r\n1 5 6 6 7\r\n", {{kW, "electrode-twice", 2}}},
        CheckCase{"BothRemote", "# A B M N\r\n1 0 0 1 2\r\n", {{kW, "both-remote", 2}}},
        CheckCase{"RepeatedMeasurement",
                  "# A B M N\r\n1 1 2 3 4\r\n2 1 2 4 5\r\n3 2 1 4 3\r\n",
                  {{kW, "repeated-measurement", 4}}},
        CheckCase{"ElectrodeWithoutPoint",
                  "# A B M N\r\n1 1 2 3 30\r\n# X Y Z\r\n1 0 0 0\r\n2 1 0 0\r\n3 2 0 0\r\n",
                  {{kW, "no-point", 2}}},
        CheckCase{"ElectrodesAtOnePosition",
                  "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n1 0 0 0\r\n2 1 0 0\r\n3 2 0 0\r\n"
                  "4 2.0005 0 0\r\n",
                  {{kW, "same-position", 2}}},
        CheckCase{"HugeGeometricFactor",
                  "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n1 0 0 0\r\n2 10000 0 0\r\n"
                  "3 20000 0 0\r\n4 30000 0 0\r\n",
                  {{kW, "large-k", 2}}},
        CheckCase{"GridCoordinateOffByMoreThanAMillimetre",
                  "# X Y Z\r\n1 5412345.678 0 0\r\n2 5412345.5 0 0\r\n",
                  {{kW, "single-precision", 2}}},
        CheckCase{"BadInteger", "# A B M N\r\n1 1 2 x 4\r\n", {{kE, "bad-integer", 2}}},
        CheckCase{"BadNumber", "# X Y Z\r\n1 1,5 0 0\r\n", {{kE, "bad-number", 2}}},
        CheckCase{"BadPoint", "# X Y Z\r\n1.5 1 0 0\r\n", {{kE, "bad-integer", 2}}},
        CheckCase{"BeyondSingle", "# X Y Z\r\n1 1e39 0 0\r\n", {{kE, "single-range", 2}}},
        CheckCase{"MissingField", "# X Y Z\r\n1 1 0\r\n", {{kE, "missing-field", 2}}},
        CheckCase{"EmptyLine", "# X Y Z\r\n1 0 0 0\r\n\r\n2 0 0 0\r\n", {{kE, "empty-line", 3}}},
        CheckCase{"NearHeaderIgnoringRows",
                  "c\r\n# A B M N \r\n1 1 2 3 4\r\n2 1 2 3 4\r\n#\r\n",
                  {{kE, "no-section", 0}, {kE, "near-header", 2}}},
        CheckCase{"HeaderLettersSeparatedByPunctuation",
                  "# X Y Z\r\n1 0 0 0\r\n#\r\n# X,Y,Z\r\n2 1 0 0\r\n#\r\n# A;B;M;N\r\n",
                  {{kE, "near-header", 4}, {kW, "near-header", 7}}},
        CheckCase{"NearHeaderEndingASection",
                  "# A B M N\r\n1 1 2 3 4\r\n# x y z\r\n1 0 0 0\r\n",
                  {{kE, "near-header", 3}}},
        CheckCase{"NearHeaderWithoutRows",
                  "# X Y Z\r\n1 0 0 0\r\n# a b m n\r\n",
                  {{kW, "near-header", 3}}},
        CheckCase{"NearHeaderAsARow",
                  "# X Y Z\r\n1 0 0 0\r\n#\tX Y Z\r\n",
                  {{kW, "near-header", 3}, {kW, "blank-separator", 3}, {kE, "bad-integer", 3}}},
        // Rows saved from a spreadsheet are told once per file and separator, with a count.
        CheckCase{"TabSeparated", "# A B M N\r\n1\t1\t2\t3\t4\r\n", {{kE, "separator", 2}}},
        CheckCase{"SemicolonSeparated",
                  "# A B M N\r\n1;1;2;3;4\r\n2;2;3;4;5\r\n#\r\n# A B M N\r\n3;3;4;5;6\r\n",
                  {{kE, "separator", 2, 2}}},
        CheckCase{"SemicolonsWithDecimalCommas",
                  "# X Y Z\r\n1;0,5;0;0\r\n2;1,5;0;0\r\n",
                  {{kE, "separator", 2, 1}}},
        CheckCase{"SeveralSeparators",
                  "# A B M N\r\n1\t1\t2\t3\t4\r\n# X Y Z\r\n1,0,0,0\r\n2,1,0,0\r\n",
                  {{kE, "separator", 2}, {kE, "separator", 4, 1}}},
        CheckCase{
            "TooFewFieldsEvenBySemicolons", "# A B M N\r\n1;2;3\r\n", {{kE, "missing-field", 2}}},
        // A run of equal findings on consecutive lines is told once; a good row ends the run.
        CheckCase{"EmptyLinesInARun",
                  "# X Y Z\r\n1 0 0 0\r\n\r\n\r\n\r\n2 0 0 0\r\n",
                  {{kE, "empty-line", 3, 2}}},
        CheckCase{"RunEndedByAGoodRow",
                  "# A B M N\r\n1 1 2 x 4\r\n2 1 2 x 4\r\n3 1 2 3 4\r\n4 1 2 x 4\r\n"
                  "5 1 2 y 4\r\n",
                  {{kE, "bad-integer", 2, 1}, {kE, "bad-integer", 5}, {kE, "bad-integer", 6}}},
        CheckCase{"RunsOfTwoFindingsPerRow",
                  "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n1\v0 0 0 0\r\n1\v0 0 0 0\r\n",
                  {{kW, "blank-separator", 4, 1}, {kE, "bad-integer", 4, 1}}},
        CheckCase{"XyzCountWraps", XyzRows(256), {{kW, "xyz-count-wraps", 257}}},
        CheckCase{"ElectrodeRange",
                  "# A B M N\r\n1 0 2 256 -1\r\n2 1 2 3 255\r\n",
                  {{kE, "electrode-range", 2}, {kE, "electrode-range", 2}}},
        CheckCase{"AlignedColumns",
                  "# A B M N\r\n1  1  2  3  4\r\n2  2  3  4  5\r\n",
                  {{kE, "separator", 2, 1}}},
        // Counted from 0, as Python's arrays count: its first electrode would become the remote.
        CheckCase{"CountedFromZero",
                  "# A B M N\r\n1 0 1 2 3\r\n# X Y Z\r\n0 0 0 0\r\n1 1 0 0\r\n2 2 0 0\r\n"
                  "3 3 0 0\r\n",
                  {{kW, "counted-from-zero", 4}}},
        CheckCase{"PointZeroWithoutRowsUsingZero",
                  "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n0 0 0 0\r\n1 0 0 0\r\n2 1 0 0\r\n"
                  "3 2 0 0\r\n4 3 0 0\r\n",
                  {}},
        CheckCase{"ElectrodeSharingTheRemoteByte",
                  "# A B M N\r\n1 127 128 129 130\r\n",
                  {{kW, "remote-byte", 2}}},
        CheckCase{"PointRange",
                  "# X Y Z\r\n-1 0 0 0\r\n256 0 0 0\r\n255 0 0 0\r\n0 0 0 0\r\n",
                  {{kW, "point-range", 2}, {kW, "point-range", 3}}},
        CheckCase{"PointRepeat",
                  "# X Y Z\r\n7 0 0 0\r\n8 0 0 0\r\n7 1 0 0\r\n",
                  {{kW, "point-repeat", 4}}},
        CheckCase{"SinglePrecision",
                  "# X Y Z\r\n1 1e-40 0.1 123456789.123\r\n",
                  {{kW, "single-precision", 2}, {kW, "single-precision", 2}}},
        CheckCase{"NulByte",
                  "# X Y Z\r\n1 0 0 0\r\n2 0\0 0 0\r\n3 0 0 0\r\n"s,
                  {{kE, "missing-field", 3}, {kE, "nul-byte", 3}}},
        CheckCase{"NulAfterLineEnd", "# X Y Z\r\n1 0 0 0\r\n\0"s, {{kE, "nul-byte", 3}}},
        CheckCase{
            "ByteOrderMark", "\xEF\xBB\xBF# X Y Z\r\n1 0 0 0\r\n", {{kW, "byte-order-mark", 1}}},
        CheckCase{"NonAscii",
                  "Profil S\xFC\x64\r\n# X Y Z\r\n1 0 0 0\r\n#\r\n\xE4\r\n",
                  {{kW, "non-ascii", 1}}},
        CheckCase{"EmptySections",
                  "# A B M N\r\n# X Y Z\r\n1 0 0 0\r\n# X Y Z\r\n",
                  {{kW, "empty-section", 1}, {kW, "empty-section", 4}}},
        CheckCase{"OnlyEmptySections",
                  "# A B M N\r\n#\r\nnotes\r\n# X Y Z\r\n",
                  {{kE, "no-rows", 0}, {kW, "empty-section", 1}, {kW, "empty-section", 4}}},
        // A comment that resembles a header loses no row: prose under it is no row.
        CheckCase{"CommentResemblingAHeader",
                  "# ABMN protocol, line 1\r\nElectrodes: 24, spacing 5 m\r\n# A B M N\r\n"
                  "1 1 2 3 4\r\n",
                  {{kW, "near-header", 1}}},
        CheckCase{"NearHeaderOverTabSeparatedRows",
                  "# X Y Z\r\n1 0 0 0\r\n#\r\n# a b m n\r\n1\t1\t2\t3\t4\r\n",
                  {{kE, "near-header", 4}}},
        CheckCase{"NoSection", "survey line\r\n1 1 2 3 4\r\n", {{kE, "no-section", 0}}},
        CheckCase{"NotText",
                  "\x01\x02\x03 # X Y Z\x1B\r\n",
                  {{kE, "not-text", 0}, {kE, "no-section", 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A file with several problems gets all of them, each at its line, with the row after a bad row
// still read.
TEST(ProgramCheck, ReportsEveryProblemOfAFile) {
  const std::string text =
      "# A B M N\r\n1 1 2 x 4\r\n2 1 2 3 4\r\n3 1 2 3 y\r\n# x y z\r\n1 0 0 0\r\n"
      "# X Y Z\r\n1 0 0 0\r\n2 0 1,5 0\r\n";
  EXPECT_EQ(FoundIn(text), (std::vector<Found>{{kE, "bad-integer", 2},
                                               {kW, "no-point", 3},
                                               {kE, "bad-integer", 4},
                                               {kE, "near-header", 5},
                                               {kE, "bad-number", 9}}));
  const FileCheck check = CheckProgramText("T.SWI", text);
  EXPECT_EQ(check.rows, (RowCounts{3, 2}));
  EXPECT_EQ(check.abmnRows.size(), 1u);
  EXPECT_EQ(check.xyzRows.size(), 1u);
  // True because at least one finding above is an error.
  EXPECT_TRUE(check.HasErrors());
}

TEST(ProgramCheck, NamesTheFieldOfAnError) {
  const FileCheck check = CheckProgramText("T.SWI", "# A B M N\r\n1 1 2 x 4\r\n");
  ASSERT_EQ(check.findings.size(), 1u);
  // The message is the same text the row conversion gives for a bad integer.
  EXPECT_EQ(check.findings[0].message, "'x' is not a valid integer value");
  // Fields count from 0, with the row number as field 0, so "x" is field 3 and its column header
  // is M.
  EXPECT_EQ(check.findings[0].field, 3);
  EXPECT_EQ(check.findings[0].fieldName, "M");
}

// The first error the check finds is the one the builder stops at, message and line alike; rows
// split by a spreadsheet's separator or aligned columns are told as such, at the builder's line.
class SameAsBuilder : public ::testing::TestWithParam<std::string> {};

// Writes the text to a real file so that the builder and the file check read identical bytes.
TEST_P(SameAsBuilder, FirstError) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("T.SWI", GetParam());
  std::string builderError;
  std::int64_t builderLine = 0;
  try {
    // If the build throws nothing, builderError stays empty and builderLine stays 0, and the
    // comparison below then fails.
    BuildImageOnly({path});
  } catch (const rtl::Exception& error) {
    builderError = error.Message();
    builderLine = error.Location().line;
  }
  const FileCheck check = CheckProgramFile(path);
  ASSERT_FALSE(check.findings.empty());
  // Warnings before the first reader error are skipped; only the finding that IsReaderError picks
  // is compared.
  const auto firstError = std::find_if(check.findings.begin(), check.findings.end(),
                                       [](const Finding& f) { return IsReaderError(f); });
  ASSERT_NE(firstError, check.findings.end());
  // A "separator" finding has its own message, so only its line is held to the builder's.
  if (firstError->code != "separator") {
    EXPECT_EQ(firstError->message, builderError);
  }
  EXPECT_EQ(firstError->line, builderLine);
}

// Covers a short row, CR-only and LF-only line ends, a bad coordinate, a byte order mark before a
// header, a double space, and an empty line ending an open section.
INSTANTIATE_TEST_SUITE_P(Files, SameAsBuilder,
                         ::testing::Values("# A B M N\r\n1 1 2 3 4\r\n1 1 2 3\r\n",
                                           "# X Y Z\r1 0 0 0\r\r2 0 0 0\r", "# X Y Z\n1 0 0 x\n",
                                           "\xEF\xBB\xBF# A B M N\n#c\n",
                                           "# A B M N\r\n1  2 3 4 5\r\n",
                                           "# X Y Z\r\n1 0 0 0\r\n\r\n"));

TEST(ProgramCheck, ReportsAFileThatCannotBeRead) {
  const testing::TempFolder folder;
  // The file is never written, so opening it fails.
  const FileCheck check = CheckProgramFile(folder.Path("missing.swi"));
  ASSERT_EQ(check.findings.size(), 1u);
  EXPECT_EQ(check.findings[0].code, "cannot-read");
  // The message is built from the path exactly as it was passed in.
  EXPECT_EQ(check.findings[0].message, "Cannot open file " + folder.Path("missing.swi"));
  EXPECT_TRUE(check.HasErrors());
}

// A program written by "sequence" draws no finding, whatever its array.
TEST(ProgramCheck, FindsNothingInAGeneratedProgram) {
  // Every named array, each both without and with reciprocals, must give an empty list of
  // findings.
  for (const std::string_view name : survey::ArrayNames()) {
    for (const bool reciprocals : {false, true}) {
      const survey::SequencePlan plan{*survey::ArrayNamed(name), 48, {1, 2, 3},
                                      {1, 2, 3, 4, 5, 6},        5,  reciprocals};
      std::vector<ProgramPoint> points;
      // One point per electrode from 1 to plan.electrodes. x steps by 2.5 from 412.5, y is fixed
      // and z rises by 0.1, so no two electrodes share a position.
      for (int k = 1; k <= plan.electrodes; ++k)
        points.push_back({k, {412.5 + 2.5 * (k - 1), -31.25, 0.1 * k}});
      const std::string text =
          ProgramText({"made for this test"}, survey::GenerateSequence(plan), points);
      const FileCheck check = CheckProgramText("G.SWI", text);
      EXPECT_THAT(check.findings, ::testing::IsEmpty())
          << name << (reciprocals ? " reciprocals" : "");
      EXPECT_EQ(check.survey.arrays.otherRows, 0u) << name;
      // With reciprocals on, every measurement is expected to belong to a pair, so the pairs
      // number half the measurements; with reciprocals off there are none.
      EXPECT_EQ(check.survey.reciprocalPairs, reciprocals ? check.survey.measurements / 2 : 0u)
          << name;
    }
  }
}

}  // namespace
}  // namespace vemrak
