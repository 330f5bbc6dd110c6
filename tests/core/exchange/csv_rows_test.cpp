/*
 * Checks ReadCsvRows, which reads a file's electrode rows into quadripoles. The header picks the
 * separator and the a, b, m, n columns, and each row must match it. Mistakes come as
 * rtl::Exception carrying the line they were found on.
 */
#include "core/exchange/csv_rows.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::exchange {
namespace {

using survey::Quadripole;

// Each table as a spreadsheet or a field tool saves it, and the rows it means.
struct Table {
  const char* what;
  std::string text;
  std::vector<Quadripole> rows;
  // The number the file gives its first electrode; the tables here count from 1 unless they set 0.
  int firstElectrode = 1;
};

class CsvTables : public ::testing::TestWithParam<Table> {};

TEST_P(CsvTables, AreReadAsTheyMean) {
  const testing::TempFolder folder;
  EXPECT_EQ(ReadCsvRows(folder.Write("t.csv", GetParam().text), GetParam().firstElectrode).rows,
            GetParam().rows);
}

// C1, C2, P1 and P2 stand for a, b, m and n, so '3;4;1;2' under 'P1;P2;C1;C2' is (1 2 3 4).
// Columns not named are skipped, and blank lines and CR LF pass. Counted from 0, each number moves
// up one, and -1 becomes 0.
INSTANTIATE_TEST_SUITE_P(
    Separators, CsvTables,
    ::testing::Values(
        Table{"NamedColumnsAmongOthers",
              "id,A,B,M,N,note\r\n1,1,2,3,4,x\r\n\r\n2,1,0,3,0,\r\n",
              {{1, 2, 3, 4}, {1, 0, 3, 0}}},
        Table{"SemicolonsInAnyOrder", "P1;P2;C1;C2\n3;4;1;2\n", {{1, 2, 3, 4}}},
        Table{"Tabs", "a\tb\tm\tn\n5\t6\t7\t8\n", {{5, 6, 7, 8}}},
        // A decimal comma before the electrodes moves no column.
        Table{"DecimalCommaBehindSemicolons", "rho;a;b;m;n\n12,5;1;2;3;4\n", {{1, 2, 3, 4}}},
        Table{"DecimalCommaBehindTabs", "rho\ta\tb\tm\tn\n12,5\t1\t2\t3\t4\n", {{1, 2, 3, 4}}},
        Table{"AlignedBlanks", "a   b   m   n\n1   2   3   4\n", {{1, 2, 3, 4}}},
        Table{"SpreadsheetsEmptyColumns", "a;b;m;n;;\n1;2;3;4;;\n", {{1, 2, 3, 4}}},
        Table{"CountedFromZero", "a,b,m,n\n0,1,2,3\n0,-1,2,-1\n", {{1, 2, 3, 4}, {1, 0, 3, 0}}, 0}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(ReadCsvRows, LocatesEveryMistake) {
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  const Case cases[] = {
      {"x,y,z\n1,2,3\n", 1, "must name the columns a,b,m,n"},
      {"a,b,m,n\n1,2,3,4\n1,2,3\n", 3, "this line has 3 fields"},
      // The separator is the header's: a row separated otherwise is one field.
      {"a,b,m,n\n1;2;3;4\n", 2,
       "this line has 1 fields, the header names 4 columns separated "
       "by commas"},
      {"rho;a;b;m;n\n12,5;1;2;3\n", 2, "this line has 4 fields"},
      {"a,b,m,n\n1,2,3,x\n", 2, "'x' is no electrode"},
      {"a,b,m,n\n1,2,3,256\n", 2, "'256' is no electrode"},
      {"a,b,m,n\n", 1, "a header but no row"},
  };
  const testing::TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.Write("bad.csv", c.text);
    try {
      ReadCsvRows(path);
      ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Location().line, c.line);
      EXPECT_THAT(error.Message(), ::testing::HasSubstr(c.says));
    }
  }
}

}  // namespace
}  // namespace vemrak::exchange
