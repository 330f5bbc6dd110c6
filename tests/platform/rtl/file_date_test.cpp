/*
 * Tests how packed DOS date-time values become day counts, and how a day count splits into whole
 * days and a fraction held as floats. It also tests reading a file's local write time. Dos builds
 * the packed values, and the cases cover the ends of the DOS range and each invalid field. The
 * file tests use TempFolder with a write time set beforehand.
 */
#include "platform/rtl/file_date.h"

#include <bit>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace rtl {
namespace {

// The date sits in the high 16 bits: years since 1980 from bit 9, then month from bit 5, then day.
// The time sits in the low 16: hour from bit 11, minute from bit 5, then seconds halved. So
// 12:00:01 packs the same as 12:00:00.
constexpr DosDateTime Dos(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  const auto time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return (date << 16) | time;
}

struct DayCase {
  DosDateTime value;
  double days;
};

void PrintTo(const DayCase& c, std::ostream* out) {
  *out << c.value;
}

class DosDateToDays : public ::testing::TestWithParam<DayCase> {};

TEST_P(DosDateToDays, CountsFrom1899) {
  EXPECT_EQ(FileDateToDateTime(GetParam().value), GetParam().days);
}

// 2021-03-01 at noon is day 44256 plus a half. The last case is the top of the range: 2107 is 1980
// plus 127, and 23:59:58 is 86398 of 86400 seconds.
INSTANTIATE_TEST_SUITE_P(Dates, DosDateToDays,
                         ::testing::Values(DayCase{Dos(2021, 3, 1, 12, 0, 0), 44256.5},
                                           DayCase{Dos(1980, 1, 1, 0, 0, 0), 29221.0},
                                           DayCase{Dos(2000, 2, 29, 6, 0, 0), 36585.25},
                                           DayCase{Dos(2107, 12, 31, 23, 59, 58),
                                                   75971.0 + 86398.0 / 86400.0}));

class InvalidDosDate : public ::testing::TestWithParam<DosDateTime> {};

TEST_P(InvalidDosDate, IsAConversionError) {
  EXPECT_THROW(FileDateToDateTime(GetParam()), EConvertError);
}

// All bits set, months 0 and 13, 29 February in a non-leap year, day 0, hour 24, minute 60 and
// second 60 (packed as 30) are each refused.
INSTANTIATE_TEST_SUITE_P(Values, InvalidDosDate,
                         ::testing::Values(0xFFFFFFFFu, Dos(2021, 0, 1, 0, 0, 0),
                                           Dos(2021, 13, 1, 0, 0, 0), Dos(2021, 2, 29, 0, 0, 0),
                                           Dos(2021, 3, 0, 0, 0, 0), Dos(2021, 3, 1, 24, 0, 0),
                                           Dos(2021, 3, 1, 0, 60, 0), Dos(2021, 3, 1, 0, 0, 60)));

TEST(SplitDayCount, GivesWholeDaysAndFractionAsSingles) {
  const DayCountParts parts = SplitDayCount(44256.5);
  // Compares the floats' exact bit patterns, so the split must give these singles and not just
  // values close to them.
  EXPECT_EQ(std::bit_cast<std::uint32_t>(parts.wholeDays), 0x472CE000u);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(parts.fraction), 0x3F000000u);
}

TEST(FileDateParts, TakesTheLocalWriteTimeAtTwoSecondSteps) {
  const vemrak::testing::TempFolder folder;
  const std::string path = folder.Write("dated.swi", "x");
  // The write time is set on an odd second, and FileAge gives it rounded down to the two-second
  // step that the packed form holds.
  vemrak::testing::SetLocalWriteTime(path, 2021, 3, 1, 12, 0, 1);
  EXPECT_EQ(FileAge(path), Dos(2021, 3, 1, 12, 0, 0));
  const DayCountParts parts = FileDateParts(path);
  EXPECT_EQ(parts.wholeDays, 44256.0f);
  EXPECT_EQ(parts.fraction, 0.5f);
}

TEST(FileDateParts, IsZeroWhenTheDateCannotBeHad) {
  const vemrak::testing::TempFolder folder;
  const std::string old = folder.Write("old.swi", "x");
  // A 1975 write time lies before the DOS range and a missing file has no time at all; both give
  // zero parts rather than an error.
  vemrak::testing::SetLocalWriteTime(old, 1975, 6, 1, 12, 0, 0);
  for (const std::string& path : {old, folder.Path("missing.swi")}) {
    const DayCountParts parts = FileDateParts(path);
    EXPECT_EQ(parts.wholeDays, 0.0f) << path;
    EXPECT_EQ(parts.fraction, 0.0f) << path;
  }
}

}  // namespace
}  // namespace rtl
