/*
 * Tests how TStringList loads from files and text, how it checks bounds on item access, and the
 * exact messages of the errors it raises.
 */
#include "platform/rtl/string_list.h"

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace rtl {
namespace {

TEST(TStringList, LoadsTheLinesOfAFile) {
  const vemrak::testing::TempFolder folder;
  TStringList list;
  list.Add("old");
  // Loading replaces the earlier item. The blank line before the last CR LF counts as an item, but
  // the final line end does not start another.
  list.LoadFromFile(folder.Write("a.swi", "one\r\ntwo\r\n\r\n"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Strings(0), "one");
  EXPECT_EQ(list.Strings(1), "two");
  EXPECT_EQ(list.Strings(2), "");
}

TEST(TStringList, SetTextReplacesTheList) {
  TStringList list;
  // CR alone and LF alone each end a line, and the second SetText drops the items of the first.
  list.SetText("a\rb");
  list.SetText("c\nd\n");
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Strings(0), "c");
  EXPECT_EQ(list.Strings(1), "d");
}

TEST(TStringList, RefusesIndicesOutsideTheList) {
  TStringList list;
  list.SetText("only");
  // Both -1 and one past the last index raise EStringListError, whose message names the index.
  for (const int index : {-1, 1}) {
    try {
      list.Strings(index);
      FAIL() << "gave item " << index;
    } catch (const EStringListError& error) {
      EXPECT_EQ(error.Message(), "List index out of bounds (" + std::to_string(index) + ")");
    }
  }
}

TEST(TStringList, ReportsAFileThatCannotBeOpened) {
  const vemrak::testing::TempFolder folder;
  const std::string path = folder.Path("missing.swi");
  TStringList list;
  try {
    list.LoadFromFile(path);
    FAIL();
  } catch (const EFOpenError& error) {
    // The message carries the path exactly as it was passed in.
    EXPECT_EQ(error.Message(), "Cannot open file " + path);
  }
}

}  // namespace
}  // namespace rtl
