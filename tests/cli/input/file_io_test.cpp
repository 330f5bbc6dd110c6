/*
 * Checks that ReadFilePrefix returns only the bytes up to its limit, here 4 of 6, and throws
 * EFOpenError for a missing path or a directory.
 */
#include "cli/input/file_io.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::cli {
namespace {

TEST(ReadFilePrefix, StopsAtTheLimit) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("data", "abcdef");
  EXPECT_EQ(ReadFilePrefix(path, 4), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_THROW(ReadFilePrefix(folder.Path("missing"), 4), rtl::EFOpenError);
  EXPECT_THROW(ReadFilePrefix(folder.Root().string(), 4), rtl::EFOpenError);
}

}  // namespace
}  // namespace vemrak::cli
