/*
 * Checks ReadUnifiedFormat and UnifiedFormatText on a text format with two sections: a count, an
 * optional token line naming the columns, and the electrode positions, then a count, a token line
 * and the data rows. Token lines set each column's place and unit, and other data columns travel
 * with the rows as text. A section after the data leaves the program unchanged. Mistakes are
 * rtl::Exception with file and line, and written text reads back to the same program.
 */
#include "core/exchange/unified_format.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::survey {

// Declared in survey beside Quadripole, so googletest finds it by argument-dependent lookup and
// shows a failed row as (a b m n).
void PrintTo(const Quadripole& q, std::ostream* out) {
  *out << "(" << q.a << " " << q.b << " " << q.m << " " << q.n << ")";
}

}  // namespace vemrak::survey

namespace vemrak::exchange {
namespace {

using survey::Quadripole;
using ::testing::ElementsAre;

struct ReadCase {
  const char* name;
  std::string text;
  std::vector<double> xs, ys, zs;  // the electrodes' positions
  std::vector<Quadripole> rows;
};

// Shows a failing case by its name rather than as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class Reads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(Reads, TheElectrodesAndEveryRow) {
  const testing::TempFolder folder;
  const SurveyProgram program = ReadUnifiedFormat(folder.Write("in.ohm", GetParam().text));
  ASSERT_EQ(program.electrodes.size(), GetParam().xs.size());
  for (std::size_t i = 0; i < program.electrodes.size(); ++i) {
    EXPECT_DOUBLE_EQ(program.electrodes[i].x, GetParam().xs[i]) << i;
    EXPECT_DOUBLE_EQ(program.electrodes[i].y, GetParam().ys[i]) << i;
    EXPECT_DOUBLE_EQ(program.electrodes[i].z, GetParam().zs[i]) << i;
  }
  EXPECT_EQ(program.rows, GetParam().rows);
}

// Each of the format's forms, as the field's tools write them.
INSTANTIATE_TEST_SUITE_P(
    Forms, Reads,
    ::testing::Values(
        ReadCase{"ThreeDWithCommentsAfterCounts",
                 "4# Number of sensors\n#x y z\n0 0 0\n1 0.5 0\n2 1 -0.25\n3 1.5 0\n"
                 "2# Number of data\n#a b m n rhoa err\n1 2 3 4 12.5 0.03\n1 2 4 3 13 0.03\n0\n",
                 {0, 1, 2, 3},
                 {0, 0.5, 1, 1.5},
                 {0, 0, -0.25, 0},
                 {{1, 2, 3, 4}, {1, 2, 4, 3}}},
        ReadCase{"TwoDWithTabsUnitsAndC1C2P1P2",
                 "3 # position of electrodes\n#\tx/m\tz/m\n0\t100\n5\t101\n10\t102\n"
                 "1 # data\n# C1 c2 P1 p2 R/Ohm\n1\t0\t2\t3\t5.1\n",
                 {0, 5, 10},
                 {0, 0, 0},
                 {100, 101, 102},
                 {{1, 0, 2, 3}}},
        ReadCase{"TokensInAnotherOrder",
                 "2\n# z x\n7 1\n8 2\n1\n# rhoa n m b a\n99 2 1 0 1\n",
                 {1, 2},
                 {0, 0},
                 {7, 8},
                 {{1, 0, 1, 2}}},
        ReadCase{"WithoutTokenLinesCrLfAndBlankLines",
                 "2\r\n\r\n0  0  0\r\n1  0  0\r\n1\r\n1 2 0 0\r\n",
                 {0, 1},
                 {0, 0},
                 {0, 0},
                 {{1, 2, 0, 0}}},
        ReadCase{"TopographyAfterTheData",
                 "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 0 2 0\n3\n0 10\n0.5 10.5\n1 11\n",
                 {0, 1},
                 {0, 0},
                 {0, 0},
                 {{1, 0, 2, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each mistake is named at its line, with what to do.
TEST(ReadUnifiedFormat, LocatesEveryMistake) {
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  const Case cases[] = {
      {"two\n", 1, "'two' is no number of electrodes"},
      {"2\n# x z\n0 0\n1\n", 4, "this electrode has 1 columns, its token line names 2"},
      {"2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 2 3\n", 7, "this data has 3 columns"},
      {"2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 2 0 30\n", 7, "'30' is no electrode"},
      {"1\n# x z\n0 0\n1\n# a b m rhoa\n1 0 1 5\n", 5, "names no n column"},
      {"2\n# x z\n0 0\n1 0\n3\n# a b m n\n1 2 0 0\n", 7, "the file ends before the last"},
      {"2\n# x z\n0 0\n1,5 0\n0\n", 4, "'1,5' is not a number"},
      {"2\n# x z\n0 0\n-7e43 0\n0\n", 4, "'-7e43' is not a number the instrument can store"},
      {"2\n# x z\n0 0\ninf 0\n0\n", 4, "'inf' is not a number"},
      {"0\n0\n", 1, "no electrode and no data"},
  };
  const testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.Write("bad.ohm", c.text);
    try {
      ReadUnifiedFormat(path);
      ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Location().file, path);
      EXPECT_EQ(error.Location().line, c.line);
      EXPECT_THAT(error.Message(), ::testing::HasSubstr(c.says));
    }
  }
}

// What is written reads back the same, positions in every digit they were given (the format
// has no single precision: a UTM northing keeps its millimetres).
TEST(UnifiedFormatText, ReadsBackAsWritten) {
  const SurveyProgram program{{{0, 0, 101.368}, {2.5, 0, 101.524}, {5, -1.25, 0}},
                              {{1, 2, 3, 0}, {3, 0, 1, 2}}};
  // Fields are written separated by tabs, and the text closes with a line holding 0.
  const std::string text = UnifiedFormatText(program);
  EXPECT_THAT(text, ::testing::StartsWith("3# Number of electrodes\n# x y z\n0\t0\t101.368\n"));
  EXPECT_THAT(text,
              ::testing::EndsWith("2# Number of data\n# a b m n\n1\t2\t3\t0\n3\t0\t1\t2\n0\n"));
  const testing::TempFolder folder;
  const SurveyProgram back = ReadUnifiedFormat(folder.Write("back.shm", text));
  EXPECT_EQ(back.rows, program.rows);
  ASSERT_EQ(back.electrodes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The check is exact equality, not a tolerance, so a written position must read back bit for
    // bit.
    EXPECT_EQ(back.electrodes[i].x, program.electrodes[i].x);
    EXPECT_EQ(back.electrodes[i].z, program.electrodes[i].z);
  }
}

// Units of the positions' token line are applied (pyGIMLi writes x/mm); another unit is refused
// by name. The data's other columns travel with the rows, and a file counted from 0 is read as
// counted from 1.
TEST(ReadUnifiedFormat, AppliesUnitsAndKeepsTheDataColumns) {
  const testing::TempFolder folder;
  const SurveyProgram program = ReadUnifiedFormat(
      folder.Write("mm.shm",
                   "2\n# x/mm y/mm z/mm\n0 0 0\n1500 0 -250\n1\n# a b m n rhoa err\n"
                   "1 0 2 0 105.3 0.03\n0\n"));
  ASSERT_EQ(program.electrodes.size(), 2u);
  // 1500 mm is 1.5 m and -250 mm is -0.25 m.
  EXPECT_DOUBLE_EQ(program.electrodes[1].x, 1.5);
  EXPECT_DOUBLE_EQ(program.electrodes[1].z, -0.25);
  // The extra columns keep their names, and their values stay as text, so '105.3' is written back
  // unchanged after a b m n.
  EXPECT_EQ(program.dataColumns, (std::vector<std::string>{"rhoa", "err"}));
  EXPECT_EQ(program.dataValues, (std::vector<std::vector<std::string>>{{"105.3", "0.03"}}));
  EXPECT_THAT(UnifiedFormatText(program),
              ::testing::HasSubstr("# a b m n rhoa err\n1\t0\t2\t0\t105.3\t0.03\n"));
  const SurveyProgram zero =
      ReadUnifiedFormat(folder.Write("zero.shm", "2\n0 0 0\n1 0 0\n1\n0 -1 1 -1\n"), {0, true});
  // Counted from 0, each number moves up one and -1 becomes 0, so '0 -1 1 -1' reads as (1 0 2 0).
  EXPECT_EQ(zero.rows, (std::vector<survey::Quadripole>{{1, 0, 2, 0}}));
  try {
    ReadUnifiedFormat(folder.Write("ft.shm", "1\n# x/ft z\n0 0\n0\n"));
    ADD_FAILURE() << "feet accepted";
  } catch (const rtl::Exception& error) {
    EXPECT_EQ(error.Location().line, 2);
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("is in 'ft'"));
  }
}

}  // namespace
}  // namespace vemrak::exchange
