/*
 * Puts what a memory image holds into text for the user. PlaceInImage reads the image with
 * ReadMemoryImage, finds the part that an offset lies in with LocateOffset, and PlaceText words
 * that part. Electrode bytes are shown as the numbers that ElectrodeOfByte gives, together with
 * their hexadecimal bytes. FormatFileDate turns a stored day count and day fraction into a civil
 * date and time, where day 25569 is 1970-01-01.
 */
#include "core/image/image_place_text.h"

#include <cmath>
#include <cstdio>

#include "core/image/image_reader.h"
#include "core/image/program_text.h"
#include "core/image/row_records.h"

namespace vemrak {
namespace {

constexpr double kDaysFrom1899To1970 = 25569.0;
constexpr double kLastDay = 2958466.0;  // 10000-01-01: later day counts are no calendar date
constexpr int kSecondsPerDay = 86400;

struct CivilDate {
  long long year;
  int month;
  int day;
};

// The civil date of a day number counted from 1970-01-01 (proleptic Gregorian calendar).
CivilDate CivilFromDays(long long days) {
  // Moves day 0 to 0000-03-01, so that years counted from March put the leap day at the end of the
  // year; an era is 400 years, or 146097 days.
  days += 719468;
  // Rounds the division down for negative day numbers as well, so that dates before day 0 fall in
  // the era before it.
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  // Example: days 0 becomes 719468, giving era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306
  // and monthIndex 10, and the steps below give day 1, month 1 and year 1970.
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  // Month indexes 10 and 11 (January and February) belong to the next civil year, so one is added
  // to the year.
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

std::string FileText(std::size_t block, const std::vector<std::string>& files) {
  std::string text = "file " + std::to_string(block + 1);
  // A block that has no name in `files` is shown by its number alone.
  if (block < files.size()) text += " (" + files[block] + ")";
  return text;
}

// The number the file writes for an electrode's byte; "?" for the byte no number gives.
std::string ElectrodeText(std::uint8_t byte) {
  const std::optional<std::int32_t> electrode = ElectrodeOfByte(byte);
  return electrode ? std::to_string(*electrode) : "?";
}

}  // namespace

std::string PlaceText(const ImagePlace& place, const std::vector<std::string>& files) {
  switch (place.part) {
    case ImagePart::kHeader:
      return "the header";
    case ImagePart::kDirectory:
      return "directory entry " + std::to_string(place.entry + 1);
    case ImagePart::kBlockHead:
      return FileText(place.block, files) + ", its length";
    case ImagePart::kBlockDate:
      return FileText(place.block, files) + ", its stored date";
    case ImagePart::kBlockName:
      return FileText(place.block, files) + ", its short name";
    case ImagePart::kBlockCounts:
      return FileText(place.block, files) + ", its row counts";
    case ImagePart::kAbmnRow:
      // `field` is the byte within the 4-byte A B M N record, from 0 to 3, one byte for each
      // electrode.
      return FileText(place.block, files) + ", A B M N row " + std::to_string(place.row) +
             ", electrode " + kAbmnFieldNames[place.field];
    case ImagePart::kXyzRow:
      return FileText(place.block, files) + ", X Y Z row " + std::to_string(place.row) + ", " +
             (place.field == 0 ? "the point number" : kXyzFieldNames[place.field]);
    case ImagePart::kFill:
      break;
  }
  // This is reached for kFill and for any value that the switch does not list.
  return "the erased space between the parts";
}

BytePlace PlaceInImage(std::span<const std::uint8_t> image, std::uint64_t offset,
                       const std::vector<std::string>& files) {
  // ReadMemoryImage throws EInvalidImage for an image it refuses, so this function only describes
  // images that the reader accepts.
  const ImagePlace place = LocateOffset(ReadMemoryImage(image), offset);
  return {PlaceText(place, files), place.part == ImagePart::kAbmnRow};
}

std::string HexByte(std::uint8_t byte) {
  char text[4];
  // The buffer holds two digits and the terminating zero.
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string ElectrodesText(std::span<const std::uint8_t> bytes) {
  std::string numbers;
  std::string stored;
  for (const std::uint8_t byte : bytes) {
    // A space goes only between items; an empty span gives " []".
    numbers += (numbers.empty() ? "" : " ") + ElectrodeText(byte);
    stored += (stored.empty() ? "" : " ") + HexByte(byte);
  }
  return numbers + " [" + stored + "]";
}

std::string StoredByteText(std::uint8_t byte, bool electrode) {
  return electrode ? ElectrodeText(byte) + " (byte 0x" + HexByte(byte) + ")" : "0x" + HexByte(byte);
}

std::string FormatFileDate(float wholeDays, float fraction) {
  // Both values zero means that no date was stored.
  if (wholeDays == 0.0f && fraction == 0.0f) return "unknown";
  // Accepts only a finite, whole, non-negative day count below kLastDay; NaN fails every
  // comparison and is refused with the other values.
  const bool calendarDay = std::isfinite(wholeDays) && wholeDays >= 0.0f && wholeDays < kLastDay &&
                           wholeDays == std::trunc(wholeDays);
  if (!calendarDay || !(fraction >= 0.0f && fraction < 1.0f))
    return "no date (" + SingleText(wholeDays) + ", " + SingleText(fraction) + ")";
  long long days = static_cast<long long>(wholeDays);
  // The fraction is rounded to the nearest second. A fraction that rounds to 86400 moves to
  // 00:00:00 of the next day, so the time never reads 24:00:00.
  long long seconds = std::llround(static_cast<double>(fraction) * kSecondsPerDay);
  if (seconds == kSecondsPerDay) {
    ++days;
    seconds = 0;
  }
  // Example: wholeDays 25569 with fraction 0.5 gives days 0 and 43200 seconds, which is
  // "1970-01-01 12:00:00".
  const CivilDate date = CivilFromDays(days - static_cast<long long>(kDaysFrom1899To1970));
  char text[72];  // room for the widest value of every field, so the text is never cut
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld", date.year, date.month,
                date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

}  // namespace vemrak
