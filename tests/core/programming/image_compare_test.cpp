/*
 * Checks CompareImage on a 16-byte image against a copy with chosen bytes inverted, compared in
 * 4-byte pages over the first `length` bytes. Each case gives whether anything differs, the first
 * differing offset, and how many bytes and pages differ. When something differs, the expected and
 * read bytes at that offset are checked too.
 */
#include "core/programming/image_compare.h"

#include <gtest/gtest.h>

#include <vector>

namespace vemrak {
namespace {

struct CompareCase {
  const char* name;
  std::vector<std::size_t> changed;  // offsets flipped in the read copy
  std::size_t length;                // bytes compared
  bool differs;
  // First differing offset; 0 when nothing differs.
  std::size_t first;
  std::size_t bytes;
  // Pages holding a difference: in ThreePages, offsets 3, 4 and 15 fall in pages 0, 1 and 3, so 3.
  std::size_t pages;
};

class CompareImageTest : public ::testing::TestWithParam<CompareCase> {};

// Pages of 4 bytes over 16 bytes of image.
TEST_P(CompareImageTest, FindsTheFirstAndCountsBytesAndPages) {
  const CompareCase& c = GetParam();
  std::vector<std::uint8_t> expected(16);
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint8_t>(i * 7);
  std::vector<std::uint8_t> read = expected;
  for (const std::size_t offset : c.changed)
    read[offset] ^= 0xFF;
  const ImageDifference difference = CompareImage(expected, read, c.length, 4);
  EXPECT_EQ(difference.differs, c.differs);
  EXPECT_EQ(difference.firstOffset, c.first);
  EXPECT_EQ(difference.bytes, c.bytes);
  EXPECT_EQ(difference.pages, c.pages);
  if (c.differs) {
    EXPECT_EQ(difference.expected, expected[c.first]);
    EXPECT_EQ(difference.actual, read[c.first]);
  }
}

// BeyondTheComparedBytes changes offset 12 but compares only offsets 0 to 11, and NothingCompared
// compares no bytes, so neither case reports a difference.
INSTANTIATE_TEST_SUITE_P(Cases, CompareImageTest,
                         ::testing::Values(CompareCase{"Equal", {}, 16, false, 0, 0, 0},
                                           CompareCase{"FirstByte", {0}, 16, true, 0, 1, 1},
                                           CompareCase{"TwoInOnePage", {5, 7}, 16, true, 5, 2, 1},
                                           CompareCase{"ThreePages", {3, 4, 15}, 16, true, 3, 3, 3},
                                           CompareCase{
                                               "BeyondTheComparedBytes", {12}, 12, false, 0, 0, 0},
                                           CompareCase{"NothingCompared", {0}, 0, false, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
