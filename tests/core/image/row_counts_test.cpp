/*
 * Tests the row counters on files written to a temporary folder. They count the rows of each
 * section kind without converting them, stop at a NUL byte, throw the string-list error when an
 * empty line falls inside a section, and throw the open error for a missing file.
 */
#include "core/image/row_counts.h"

#include <gtest/gtest.h>

#include "core/image/program_files.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using namespace std::string_literals;

class RowCountsTest : public ::testing::Test {
 protected:
  testing::TempFolder folder_;
};

TEST_F(RowCountsTest, CountsEachKindOfSection) {
  const std::string path = folder_.Write("example.swi", testing::kExampleProgram);
  EXPECT_EQ(CountAbmnRows(path), 2);
  EXPECT_EQ(CountXyzRows(path), 3);
  EXPECT_EQ(CountProgramRows(path), (RowCounts{2, 3}));
}

TEST_F(RowCountsTest, CountsRowsWithoutConvertingThem) {
  const std::string path = folder_.Write("bad.swi", "# A B M N\r\n1 x\r\n# X Y Z\r\n1,5\r\n");
  // "1 x" and "1,5" would fail conversion, yet each still counts as one row.
  EXPECT_EQ(CountProgramRows(path), (RowCounts{1, 1}));
}

TEST_F(RowCountsTest, StopsReadingAtANulByte) {
  const std::string path =
      folder_.Write("nul.swi", "# A B M N\r\n1 1 2 3 4\r\n\0\r\n\r\n2 1 2 3 4\r\n"s);
  EXPECT_EQ(CountProgramRows(path), (RowCounts{1, 0}));
}

TEST_F(RowCountsTest, RefusesAnEmptyLineWithinASection) {
  const std::string path = folder_.Write("two-ends.swi", "# X Y Z\r\n1 0 0 0\r\n\r\n");
  // The empty line lies only in the XYZ section, so counting ABMN rows passes over it and returns
  // 0 without throwing.
  EXPECT_EQ(CountAbmnRows(path), 0);
  EXPECT_THROW(CountXyzRows(path), rtl::EStringListError);
  try {
    CountProgramRows(path);
    FAIL();
  } catch (const rtl::EStringListError& error) {
    // The index in the message is 0, the field an empty line lacks.
    EXPECT_EQ(error.Message(), "List index out of bounds (0)");
  }
}

TEST_F(RowCountsTest, ReportsAFileThatCannotBeOpened) {
  const std::string path = folder_.Path("missing.swi");
  try {
    CountProgramRows(path);
    FAIL();
  } catch (const rtl::EFOpenError& error) {
    EXPECT_EQ(error.Message(), "Cannot open file " + path);
  }
}

}  // namespace
}  // namespace vemrak
