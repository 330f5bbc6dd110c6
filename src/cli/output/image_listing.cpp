#include "cli/output/image_listing.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <sstream>

#include "cli/output/image_place_text.h"

namespace vemrak::cli {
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
  days += 719468;
  const long long era = (days >= 0 ? days : days - 146096) / 146097;
  const long long dayOfEra = days - era * 146097;
  const long long yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const long long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const long long monthIndex = (5 * dayOfYear + 2) / 153;
  const int day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
  const int month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
  return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

// The shortest text that reads back as the same single.
std::string Number(float value) {
  char text[32];
  const auto result = std::to_chars(std::begin(text), std::end(text), value);
  return std::string(text, result.ptr);
}

// Printable ASCII as it stands, every other byte as \xNN.
std::string Printable(const std::string& text) {
  std::string result;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    result += code >= 0x20 && code < 0x7F ? std::string(1, c) : "\\x" + HexByte(code);
  }
  return result;
}

std::string XyzText(const XyzRecord& record) {
  return "point " + std::to_string(record.point) + " at (" + Number(record.x) + ", " +
         Number(record.y) + ", " + Number(record.z) + ")";
}

void ListBlock(std::ostringstream& out, std::size_t index, const ImageBlock& block) {
  out << "block " << index << ": page " << block.startPage << " (byte " << block.offset << "), "
      << block.length << " bytes\n";
  out << "  name:  " << Printable(NameFieldText(block.nameField)) << "\n";
  out << "  date:  " << FormatFileDate(block.wholeDays, block.fraction) << "\n";
  out << "  rows:  " << block.abmnCount << " A B M N, " << block.xyzCount << " X Y Z\n";
  if (block.firstAbmn)
    out << "  first A B M N: " << ElectrodesText(block.firstAbmn->electrodes) << "\n";
  if (block.lastAbmn)
    out << "  last A B M N:  " << ElectrodesText(block.lastAbmn->electrodes) << "\n";
  if (block.firstXyz) out << "  first X Y Z:   " << XyzText(*block.firstXyz) << "\n";
  if (block.lastXyz) out << "  last X Y Z:    " << XyzText(*block.lastXyz) << "\n";
}

}  // namespace

std::string FormatFileDate(float wholeDays, float fraction) {
  if (wholeDays == 0.0f && fraction == 0.0f) return "unknown";
  const bool calendarDay = std::isfinite(wholeDays) && wholeDays >= 0.0f && wholeDays < kLastDay &&
                           wholeDays == std::trunc(wholeDays);
  if (!calendarDay || !(fraction >= 0.0f && fraction < 1.0f))
    return "no date (" + Number(wholeDays) + ", " + Number(fraction) + ")";
  long long days = static_cast<long long>(wholeDays);
  long long seconds = std::llround(static_cast<double>(fraction) * kSecondsPerDay);
  if (seconds == kSecondsPerDay) {
    ++days;
    seconds = 0;
  }
  const CivilDate date = CivilFromDays(days - static_cast<long long>(kDaysFrom1899To1970));
  char text[72];  // room for the widest value of every field, so the text is never cut
  std::snprintf(text, sizeof text, "%04lld-%02d-%02d %02lld:%02lld:%02lld", date.year, date.month,
                date.day, seconds / 3600, seconds / 60 % 60, seconds % 60);
  return text;
}

std::string FormatImageListing(const ImageContents& contents) {
  std::ostringstream out;
  out << "image: " << contents.length << " bytes, " << contents.length / contents.pageSize
      << " pages of " << contents.pageSize << " bytes\n";
  out << "header: " << contents.fileCount << " file" << (contents.fileCount == 1 ? "" : "s")
      << ", page size " << contents.pageSize << "\n";
  out << "directory (start pages):";
  for (const ImageBlock& block : contents.blocks)
    out << " " << block.startPage;
  out << "\n";
  for (std::size_t i = 0; i < contents.blocks.size(); ++i)
    ListBlock(out, i, contents.blocks[i]);
  return out.str();
}

}  // namespace vemrak::cli
