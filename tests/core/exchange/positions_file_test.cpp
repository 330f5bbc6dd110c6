/*
 * Checks the positions readers. ReadPositionsTable turns a table into electrode positions in
 * metres, plus the labels of remote electrodes and any notes. ReadPositionsCsv also takes the
 * expected electrode count, here 2, and refuses a table that does not match it. Errors are
 * rtl::Exception carrying the file and the line.
 */
#include "core/exchange/positions_file.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::exchange {
namespace {

// Positions tables as the field writes them, and the positions they mean, electrode 1 first.
struct Table {
  const char* what;
  std::string text;
  std::vector<survey::Position> electrodes;
  // Labels of electrodes marked remote, which get no position, and the number of notes the reader
  // adds.
  std::vector<std::int64_t> remote = {};
  std::size_t notes = 0;
};

class PositionsTables : public ::testing::TestWithParam<Table> {};

TEST_P(PositionsTables, AreReadAsTheyMean) {
  const testing::TempFolder folder;
  const PositionsTable table = ReadPositionsTable(folder.Write("p.csv", GetParam().text));
  ASSERT_EQ(table.electrodes.size(), GetParam().electrodes.size());
  for (std::size_t i = 0; i < table.electrodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(table.electrodes[i].x, GetParam().electrodes[i].x);
    EXPECT_DOUBLE_EQ(table.electrodes[i].y, GetParam().electrodes[i].y);
    EXPECT_DOUBLE_EQ(table.electrodes[i].z, GetParam().electrodes[i].z);
  }
  EXPECT_EQ(table.remoteLabels, GetParam().remote);
  EXPECT_EQ(table.notes.size(), GetParam().notes);
}

// A missing y is 0, and '+3' reads as 3. 1500 in mm is 1.5 m and 250 in cm is 2.5 m. An electrode
// column orders the rows, so with '2,5,0,0' first, electrode 2 is still the second position. Label
// 3, marked remote, drops out of the positions and is kept among the remote labels, with one note.
INSTANTIATE_TEST_SUITE_P(
    Headers, PositionsTables,
    ::testing::Values(
        Table{
            "ThreeColumns", "X,Y,Z\r\n0,0,10.5\r\n\r\n2.5,1,-3\r\n", {{0, 0, 10.5}, {2.5, 1, -3}}},
        Table{"TwoColumns", "x,z\n0,1\n5,2\n10,+3\n", {{0, 0, 1}, {5, 0, 2}, {10, 0, 3}}},
        Table{"DecimalCommas", "x;y;z\n0,5;0;0,25\n1,5;0;0,5\n", {{0.5, 0, 0.25}, {1.5, 0, 0.5}}},
        Table{"UnitsInBrackets", "X [m];Y [m];Z [m]\n1;2;3\n", {{1, 2, 3}}},
        Table{"UnitsAfterASlash", "x/mm,z/cm\n1500,250\n", {{1.5, 0, 2.5}}},
        Table{"ElectrodeColumnNumbersThem",
              "electrode,x,y,z\n2,5,0,0\n1,0,0,0\n",
              {{0, 0, 0}, {5, 0, 0}}},
        // ResIPy's electrode table: the remote electrode has no point, its label stands for 0.
        Table{"ResIPysTableWithItsRemote",
              "label,x,y,z,buried,remote\n1,0,0,0,False,False\n2,2,0,0,False,False\n"
              "3,-500,0,0,False,True\n",
              {{0, 0, 0}, {2, 0, 0}},
              {3},
              1}),
    [](const auto& info) { return std::string(info.param.what); });

// Each mistake is named at its line.
TEST(ReadPositionsCsv, LocatesEveryMistake) {
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  // With 2 electrodes expected, a third row is refused at its own line and a short table at its
  // last line. A gap in the labels is reported at the header, and a repeated label at its second
  // line.
  const Case cases[] = {
      {"a,b,c\n0,0,0\n", 1, "must name the columns"},
      {"x,y,z\n0,0,0\n1,0\n", 3, "has 2 fields"},
      {"x,z\n0,0\n1,5 m\n", 3, "'5 m' is not a number"},
      {"x,z\n0,0\n1,0\n2,0\n", 4, "more positions than the 2 electrodes"},
      {"x,z\n0,0\n", 2, "gives 1 positions for 2 electrodes"},
      {"", 1, "no header"},
      {"x [ft],z\n0,0\n", 1, "'x [ft]' is in 'ft'"},
      {"label,x\n1,0\n3,2\n", 1, "no position for electrode 2"},
      {"label,x\n1,0\n1,2\n", 3, "electrode 1 already has a position on line 2"},
      {"x,remote\n0,maybe\n", 2, "'maybe' is neither true nor false"},
  };
  const testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.Write("p.csv", c.text);
    try {
      ReadPositionsCsv(path, 2);
      ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Location().file, path);
      EXPECT_EQ(error.Location().line, c.line);
      EXPECT_THAT(error.Message(), ::testing::HasSubstr(c.says));
    }
  }
  // A missing file fails as EFOpenError rather than as a located mistake.
  EXPECT_THROW(ReadPositionsCsv(folder.Path("missing.csv"), 2), rtl::EFOpenError);
}

}  // namespace
}  // namespace vemrak::exchange
