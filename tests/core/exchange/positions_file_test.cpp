#include "core/exchange/positions_file.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::exchange {
namespace {

TEST(ReadPositionsCsv, TakesThreeOrTwoColumnsInOrder) {
  const testing::TempFolder folder;
  const auto xyz =
      ReadPositionsCsv(folder.Write("a.csv", "X,Y,Z\r\n0,0,10.5\r\n\r\n2.5;1;-3\r\n"), 2);
  ASSERT_EQ(xyz.size(), 2u);
  EXPECT_DOUBLE_EQ(xyz[1].x, 2.5);
  EXPECT_DOUBLE_EQ(xyz[1].y, 1.0);
  EXPECT_DOUBLE_EQ(xyz[1].z, -3.0);
  const auto xz = ReadPositionsCsv(folder.Write("b.csv", "x,z\n0,1\n5,2\n10,+3\n"), 3);
  ASSERT_EQ(xz.size(), 3u);
  EXPECT_DOUBLE_EQ(xz[2].x, 10.0);
  EXPECT_DOUBLE_EQ(xz[2].y, 0.0);
  EXPECT_DOUBLE_EQ(xz[2].z, 3.0);
}

// Each mistake is named at its line.
TEST(ReadPositionsCsv, LocatesEveryMistake) {
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  const Case cases[] = {
      {"a,b,c\n0,0,0\n", 1, "must name the columns"},
      {"x,y,z\n0,0,0\n1,0\n", 3, "has 2 fields"},
      {"x,z\n0,0\n1,5 m\n", 3, "'5 m' is not a number"},
      {"x,z\n0,0\n1,0\n2,0\n", 4, "more positions than the 2 electrodes"},
      {"x,z\n0,0\n", 2, "gives 1 positions for 2 electrodes"},
      {"", 1, "no header"},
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
  EXPECT_THROW(ReadPositionsCsv(folder.Path("missing.csv"), 2), rtl::EFOpenError);
}

}  // namespace
}  // namespace vemrak::exchange
