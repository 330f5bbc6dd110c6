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
  const std::string original =
      work_.Write("north.swi",
                  "# A B M N\r\n1 1 2 3 4\r\n2 1 0 3 4\r\n3 4 3 2 1\r\n# X Y Z\r\n1 0 0 101.368\r\n"
                  "3 5 0 101.7\r\n2 2.5 0 101.524\r\n4 7.5 -1.25 101.9\r\n");
  const testing::ToolOutcome out = Run({original, "-o", work_.Path("north.shm")});
  ASSERT_EQ(out.status, 0) << out.err;
  EXPECT_EQ(out.out, original + " -> " + work_.Path("north.shm") + ": 3 rows, 4 electrodes\n");
  EXPECT_EQ(testing::ReadAll(work_.Path("north.shm")),
            "4# Number of electrodes\n# x y z\n0\t0\t101.368\n2.5\t0\t101.524\n5\t0\t101.7\n"
            "7.5\t-1.25\t101.9\n3# Number of data\n# a b m n\n1\t2\t3\t4\n1\t0\t3\t4\n4\t3\t2\t1\n"
            "0\n");
  const testing::ToolOutcome back = Run({work_.Path("north.shm"), "-o", work_.Path("back.swi")});
  ASSERT_EQ(back.status, 0) << back.err;
  EXPECT_EQ(testing::ReadAll(work_.Path("back.swi")),
            "# converted by vemrak2 from north.shm\r\n# A B M N\r\n1 1 2 3 4\r\n2 1 0 3 4\r\n"
            "3 4 3 2 1\r\n#\r\n# X Y Z\r\n1 0 0 101.368\r\n2 2.5 0 101.524\r\n3 5 0 101.7\r\n"
            "4 7.5 -1.25 101.9\r\n#\r\n");
}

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

// Several inputs go into a folder, one output each; the check's warnings are shown.
TEST_F(ConvertCommandTest, SeveralInputsIntoAFolderWithTheirWarnings) {
  const std::string first = work_.Write("a.ohm", "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 2 2 0\n");
  const std::string second = work_.Write("b.dat", "2\n# x z\n0 0\n1 0\n1\n# a b m n\n1 0 2 0\n");
  std::filesystem::create_directory(work_.Path("out"));
  const testing::ToolOutcome outcome = Run({first, second, "-o", work_.Path("out/")});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_TRUE(std::filesystem::exists(work_.Path("out/a.swi")));
  EXPECT_TRUE(std::filesystem::exists(work_.Path("out/b.swi")));
  EXPECT_THAT(outcome.err, HasSubstr("out/a.swi:3: warning[electrode-twice]"));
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

}  // namespace
}  // namespace vemrak
