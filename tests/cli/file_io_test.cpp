/*
 * Checks WriteFileReplacing and ReadFilePrefix on real files in a temporary folder: a replacement
 * truncates the old content and leaves no extra file behind, even when it fails, and a prefix read
 * stops at its limit.
 */
#include "cli/file_io.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak::cli {
namespace {

TEST(WriteFileReplacing, ReplacesTheOldContentAndLeavesNothingElse) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("out.img", "an older and longer content");
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  WriteFileReplacing(path, bytes);
  // A limit of 100 is more than the 3 bytes written, so getting exactly 1 2 3 back shows the
  // longer old content was cut off, not overwritten in place.
  EXPECT_EQ(ReadFilePrefix(path, 100), bytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(WriteFileReplacing, RefusesATargetThatCannotBeReplaced) {
  const testing::TempFolder folder;
  std::filesystem::create_directory(folder.Path("taken"));
  folder.Write("taken/inside", "x");
  EXPECT_THROW(WriteFileReplacing(folder.Path("missing/out.img"), {}), rtl::EFCreateError);
  // A directory in the way fails at writing rather than at creating; the one entry left afterwards
  // is "taken" itself, so neither failure leaves a stray file.
  EXPECT_THROW(WriteFileReplacing(folder.Path("taken"), {}), rtl::EWriteError);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Root()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(ReadFilePrefix, StopsAtTheLimit) {
  const testing::TempFolder folder;
  const std::string path = folder.Write("data", "abcdef");
  EXPECT_EQ(ReadFilePrefix(path, 4), (std::vector<std::uint8_t>{'a', 'b', 'c', 'd'}));
  EXPECT_THROW(ReadFilePrefix(folder.Path("missing"), 4), rtl::EFOpenError);
  EXPECT_THROW(ReadFilePrefix(folder.Root().string(), 4), rtl::EFOpenError);
}

}  // namespace
}  // namespace vemrak::cli
