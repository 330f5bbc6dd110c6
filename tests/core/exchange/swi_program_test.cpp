/*
 * Checks ReadSwiProgram, which reads a '# A B M N' section of numbered rows and a '# X Y Z'
 * section of numbered points. Points may come in any order, but taken in number order they must
 * run 1, 2, 3 without gap or repeat.
 */
#include "core/exchange/swi_program.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::exchange {
namespace {

TEST(ReadSwiProgram, PutsThePointsInNumberOrder) {
  const testing::TempFolder folder;
  const SurveyProgram program = ReadSwiProgram(folder.Write(
      "a.swi", "# A B M N\r\n1 1 2 3 0\r\n# X Y Z\r\n2 5 0 0\r\n1 0 0 0\r\n3 10 0 1.5\r\n"));
  EXPECT_EQ(program.rows, (std::vector<survey::Quadripole>{{1, 2, 3, 0}}));
  ASSERT_EQ(program.electrodes.size(), 3u);
  // Point 2 came first in the file, yet it sits at index 1.
  EXPECT_DOUBLE_EQ(program.electrodes[1].x, 5.0);
  EXPECT_DOUBLE_EQ(program.electrodes[2].z, 1.5);
}

TEST(ReadSwiProgram, RefusesAGapAndTheChecksErrorsAtTheirLines) {
  const testing::TempFolder folder;
  struct Case {
    std::string text;
    std::int64_t line;
    std::string says;
  };
  // Each error is reported at the line of the point or row that breaks the rule.
  const Case cases[] = {
      {"# X Y Z\r\n1 0 0 0\r\n3 1 0 0\r\n", 3, "point 3 where point 2 should come next"},
      {"# X Y Z\r\n1 0 0 0\r\n1 1 0 0\r\n", 3, "point 1 where point 2"},
      {"# A B M N\r\n1 1 2 x 4\r\n", 2, "'x' is not a valid integer value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string path = folder.Write("bad.swi", c.text);
    try {
      ReadSwiProgram(path);
      ADD_FAILURE() << "accepted";
    } catch (const rtl::Exception& error) {
      EXPECT_EQ(error.Location().line, c.line);
      EXPECT_THAT(error.Message(), ::testing::HasSubstr(c.says));
    }
  }
}

}  // namespace
}  // namespace vemrak::exchange
