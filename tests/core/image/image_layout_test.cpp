/*
 * Checks PlanImage, which sets each file's block at the first page boundary strictly after what
 * precedes it, and CheckImageLimits, which refuses images over the byte limit or with more pages
 * than 16 bits can number.
 */
#include "core/image/image_layout.h"

#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

struct LayoutCase {
  const char* name;
  std::uint16_t pageSize;
  // One {A B M N rows, X Y Z rows} pair per file, in directory order.
  std::vector<RowCounts> counts;
  std::vector<std::uint64_t> startPages;
  std::uint64_t length;
};

void PrintTo(const LayoutCase& c, std::ostream* out) {
  *out << c.name;
}

class PlanImageCases : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(PlanImageCases, PlacesEachBlockAfterWhatStandsBefore) {
  const ImageLayout layout = PlanImage(GetParam().pageSize, GetParam().counts);
  EXPECT_EQ(layout.startPages, GetParam().startPages);
  EXPECT_EQ(layout.length, GetParam().length);
}

// The worked example: the 10-byte header and the 4-byte directory entry fit on page 0, and the
// 81-byte block (34 fixed, 2 × 4, 3 × 13) at 256 ends at 337, so the image is 512 bytes; with 300
// X Y Z rows the block ends at 4190, putting the next one on page 17.
const LayoutCase kLayoutCases[] = {
    {"WorkedExample", 256, {{2, 3}}, {1}, 512},
    // The directory ends on byte 18, a page boundary: page 1 stays empty.
    {"DirectoryEndsOnABoundary", 18, {{0, 0}, {0, 0}}, {2, 4}, 108},
    // 49 A B M N and 2 X Y Z rows make 256 bytes: a whole page of fill follows.
    {"BlockFillsAPage", 256, {{49, 2}}, {1}, 768},
    {"FullXyzCountInTheLayout", 256, {{0, 300}, {0, 0}}, {1, 17}, 4608},
    {"NoFiles", 256, {}, {}, 256},
    {"NoFilesSmallPages", 4, {}, {}, 12},
};

INSTANTIATE_TEST_SUITE_P(Layouts, PlanImageCases, ::testing::ValuesIn(kLayoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NextPageBoundary, IsStrictlyAfterThePosition) {
  EXPECT_EQ(NextPageBoundary(0, 256), 256u);
  EXPECT_EQ(NextPageBoundary(255, 256), 256u);
  EXPECT_EQ(NextPageBoundary(256, 256), 512u);
  EXPECT_THROW(NextPageBoundary(1, 0), rtl::EDivByZero);
}

TEST(CheckImageLimits, TakesAFullImage) {
  // 256 + 34 + 130936 × 4 = 524034 bytes, whose next boundary is 524288, exactly the limit.
  EXPECT_NO_THROW(CheckImageLimits(PlanImage(256, std::vector<RowCounts>{{130936, 0}}), 256));
}

TEST(CheckImageLimits, NamesTheSizeAndTheLimit) {
  try {
    // 131000 rows end at 524290, so the image grows to the next boundary, 524544 bytes.
    CheckImageLimits(PlanImage(256, std::vector<RowCounts>{{131000, 0}}), 256);
    FAIL();
  } catch (const rtl::EImageLimit& error) {
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("524544 bytes"));
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("524288"));
  }
}

// With pages below 8 bytes a fitting image can need more pages than 16 bits can number.
TEST(CheckImageLimits, RefusesMorePagesThanCanBeAddressed) {
  // The 14-byte front puts the block at 16; it ends at 400050, giving 400052 bytes, which are
  // 100013 pages of 4.
  const ImageLayout layout = PlanImage(4, std::vector<RowCounts>{{100000, 0}});
  ASSERT_LE(layout.length, kMaxImageBytes);
  try {
    CheckImageLimits(layout, 4);
    FAIL();
  } catch (const rtl::EImageLimit& error) {
    EXPECT_THAT(error.Message(), ::testing::HasSubstr("65535 pages"));
  }
}

}  // namespace
}  // namespace vemrak
