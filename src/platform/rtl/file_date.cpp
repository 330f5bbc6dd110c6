/*
 * Turns a file's last-write time into the day count the memory image stores. FileAge reads the
 * time through an opened descriptor, converts it to local time and packs it as a DOS date-time.
 * FileDateToDateTime unpacks and checks those fields and counts days from 1899-12-30, and
 * SplitDayCount cuts the count into two singles. FileDateParts chains these steps and turns any
 * failure into zeros.
 */
#include "platform/rtl/file_date.h"

#include <cerrno>
#include <cmath>
#include <ctime>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/errors.h"

namespace rtl {
namespace {

// The 7-bit year field counts from 1980, so 2107 is the last year it can hold.
constexpr int kFirstDosYear = 1980;
constexpr int kLastDosYear = 2107;
constexpr double kDaysFrom1899To1970 = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

// The time is taken with fstat on the opened descriptor, and an open that a signal cuts short is
// retried.
std::optional<std::time_t> LastWriteTime(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::nullopt;
  struct stat status {};
  const bool known = ::fstat(descriptor, &status) == 0;
  ::close(descriptor);
  if (!known) return std::nullopt;
  return status.st_mtime;
}

// For example, 2024-03-05 14:07:09 packs as date (44<<9)|(3<<5)|5 = 22629 and time
// (14<<11)|(7<<5)|4 = 28900, with the odd second rounded down.
DosDateTime ToDosDateTime(const std::tm& local) {
  const auto year = static_cast<std::uint32_t>(local.tm_year + 1900 - kFirstDosYear);
  const auto date = (year << 9) | (static_cast<std::uint32_t>(local.tm_mon + 1) << 5) |
                    static_cast<std::uint32_t>(local.tm_mday);
  const auto time = (static_cast<std::uint32_t>(local.tm_hour) << 11) |
                    (static_cast<std::uint32_t>(local.tm_min) << 5) |
                    static_cast<std::uint32_t>(local.tm_sec / 2);
  return (date << 16) | time;
}

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(int year, int month, int day) {
  // Years start in March, so a leap day falls at the end of the year. Tracing 1970-01-01 gives
  // dayOfYear 306 and dayOfEra 135080 in era 4, and 4 * 146097 + 135080 - 719468 = 0.
  const int y = month <= 2 ? year - 1 : year;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yearOfEra = y - era * 400;
  const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return static_cast<std::int64_t>(era) * 146097 + dayOfEra - 719468;
}

}  // namespace

std::optional<DosDateTime> FileAge(const std::string& path) {
  const std::optional<std::time_t> written = LastWriteTime(path);
  if (!written) return std::nullopt;
  std::tm local{};
  if (::localtime_r(&*written, &local) == nullptr) return std::nullopt;
  const int year = local.tm_year + 1900;
  if (year < kFirstDosYear || year > kLastDosYear) return std::nullopt;
  return ToDosDateTime(local);
}

double FileDateToDateTime(DosDateTime value) {
  // The 4-bit month and 5-bit day fields can hold values such as 0, 13 or February 30, which the
  // checks below reject.
  const int year = static_cast<int>(value >> 25) + kFirstDosYear;
  const int month = static_cast<int>((value >> 21) & 0x0F);
  const int day = static_cast<int>((value >> 16) & 0x1F);
  const int hour = static_cast<int>((value >> 11) & 0x1F);
  const int minute = static_cast<int>((value >> 5) & 0x3F);
  const int second = static_cast<int>(value & 0x1F) * 2;
  if (month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
    throw EConvertError("Invalid argument to date encode");
  if (hour > 23 || minute > 59 || second > 59)
    throw EConvertError("Invalid argument to time encode");
  // For example, 1980-01-01 12:00:00 gives 3652 + 25569 = 29221 days, plus 0.5.
  const double days = static_cast<double>(DaysFromCivil(year, month, day)) + kDaysFrom1899To1970;
  return days + (hour * 3600 + minute * 60 + second) / kSecondsPerDay;
}

// std::trunc rounds toward zero, so the fraction keeps the sign of `days`.
DayCountParts SplitDayCount(double days) {
  const double whole = std::trunc(days);
  return {static_cast<float>(whole), static_cast<float>(days - whole)};
}

DayCountParts FileDateParts(const std::string& path) {
  const std::optional<DosDateTime> age = FileAge(path);
  if (!age) return {};
  try {
    return SplitDayCount(FileDateToDateTime(*age));
  } catch (const EConvertError&) {
    return {};
  }
}

}  // namespace rtl
