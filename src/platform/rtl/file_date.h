// File time stamps as the memory image stores them: the last-write time in local time at the
// two-second resolution of a DOS date-time, as a day count since 1899-12-30 00:00.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace rtl {

// Date in the high 16 bits (years since 1980, month, day), time in the low 16 bits (hour,
// minute, seconds / 2).
using DosDateTime = std::uint32_t;

// The file's last-write time in local time; nothing when the file cannot be opened or its time
// lies outside the DOS years 1980 to 2107.
std::optional<DosDateTime> FileAge(const std::string& path);

// Days since 1899-12-30 00:00 with the time of day as fraction. Throws EConvertError for a value
// that is no valid date and time.
double FileDateToDateTime(DosDateTime value);

struct DayCountParts {
  float wholeDays = 0.0f;
  float fraction = 0.0f;
};

// The whole days of `days` (exact as a single for any DOS date) and the rest, rounded to a single.
DayCountParts SplitDayCount(double days);

// The file's date as whole days and fraction; both 0 when the date cannot be had.
DayCountParts FileDateParts(const std::string& path);

}  // namespace rtl
