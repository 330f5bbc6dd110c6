#include "core/exchange/csv_rows.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::exchange {
namespace {

using survey::Quadripole;

TEST(ReadCsvRows, TakesTheNamedColumnsAmongOthers) {
  const testing::TempFolder folder;
  EXPECT_EQ(
      ReadCsvRows(folder.Write("a.csv", "id,A,B,M,N,note\r\n1,1,2,3,4,x\r\n\r\n2,1,0,3,0,\r\n")),
      (std::vector<Quadripole>{{1, 2, 3, 4}, {1, 0, 3, 0}}));
  EXPECT_EQ(ReadCsvRows(folder.Write("b.csv", "P1;P2;C1;C2\n3;4;1;2\n")),
            (std::vector<Quadripole>{{1, 2, 3, 4}}));
  EXPECT_EQ(ReadCsvRows(folder.Write("c.csv", "a\tb\tm\tn\n5\t6\t7\t8\n")),
            (std::vector<Quadripole>{{5, 6, 7, 8}}));
}

TEST(ReadCsvRows, LocatesEveryMistake) {
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  const Case cases[] = {
      {"x,y,z\n1,2,3\n", 1, "must name the columns a,b,m,n"},
      {"a,b,m,n\n1,2,3,4\n1,2,3\n", 3, "this line has 3 fields"},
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
