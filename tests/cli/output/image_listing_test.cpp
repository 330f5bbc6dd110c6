/*
 * Checks the listing text: FormatFileDate turns a whole-day count and a day fraction into date
 * text, and FormatImageListing summarises a hand-made ImageContents with one block.
 */
#include "cli/output/image_listing.h"

#include <limits>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

struct DateCase {
  float wholeDays;
  float fraction;
  const char* text;
};

void PrintTo(const DateCase& c, std::ostream* out) {
  *out << c.wholeDays << " " << c.fraction;
}

class FileDateText : public ::testing::TestWithParam<DateCase> {};

TEST_P(FileDateText, ReadsAsLocalDateAndTime) {
  EXPECT_EQ(FormatFileDate(GetParam().wholeDays, GetParam().fraction), GetParam().text);
}

// A fraction of 0.5 gives noon and 0.25 gives six o'clock, while a fraction just under 1 rounds up
// to the next midnight. Zero days reads "unknown". Negative or fractional day counts, a fraction
// of 1, NaN and out-of-range values are echoed as "no date (days, fraction)".
INSTANTIATE_TEST_SUITE_P(
    Dates, FileDateText,
    ::testing::Values(DateCase{44256.0f, 0.5f, "2021-03-01 12:00:00"},
                      DateCase{29221.0f, 0.0f, "1980-01-01 00:00:00"},
                      DateCase{36585.0f, 0.25f, "2000-02-29 06:00:00"},
                      DateCase{44256.0f, 0.99999994f, "2021-03-02 00:00:00"},
                      DateCase{0.0f, 0.0f, "unknown"}, DateCase{-3.0f, 0.5f, "no date (-3, 0.5)"},
                      DateCase{44256.5f, 0.0f, "no date (44256.5, 0)"},
                      DateCase{44256.0f, 1.0f, "no date (44256, 1)"},
                      DateCase{std::numeric_limits<float>::quiet_NaN(), 0.0f, "no date (nan, 0)"},
                      DateCase{3e9f, 0.0f, "no date (3e+09, 0)"}));

TEST(FormatImageListing, ShowsHeaderDirectoryAndRecords) {
  ImageContents contents;
  contents.fileCount = 1;
  contents.pageSize = 256;
  contents.length = 512;
  ImageBlock block;
  block.startPage = 1;
  block.offset = 256;
  block.length = 38;
  block.nameField = {'A', '\x01', 'B', 0};
  block.abmnCount = 1;
  block.firstAbmn = AbmnRecord{{0x18, 0x80, 0x1A, 0xFF}};
  block.lastAbmn = AbmnRecord{{0x01, 0x19, 0x00, 0x17}};
  contents.blocks.push_back(block);
  const std::string text = FormatImageListing(contents);
  // 512 bytes at 256 bytes per page gives the 2 pages.
  EXPECT_THAT(text, ::testing::HasSubstr("512 bytes, 2 pages of 256 bytes"));
  EXPECT_THAT(text, ::testing::HasSubstr("directory (start pages): 1\n"));
  // The control byte 1 in the name field is written as the escape \x01 between A and B.
  EXPECT_THAT(text, ::testing::HasSubstr("A\\x01B"));
  // Electrodes as the file writes them (0 the remote), the stored bytes in brackets; no number
  // gives the byte 0.
  EXPECT_THAT(text, ::testing::HasSubstr("first A B M N: 1 0 26 255 [18 80 1A FF]\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("last A B M N:  24 25 ? 2 [01 19 00 17]\n"));
  // Only A B M N records are set on the block, so no X Y Z line is expected.
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("X Y Z:")));
}

}  // namespace
}  // namespace vemrak::cli
