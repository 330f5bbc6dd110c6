/*
 * Reads a text file of electrode coordinates: a header naming x,y,z or x,z, then one line per
 * electrode, returned in file order. Blank lines are skipped anywhere. Every problem throws
 * rtl::EConvertError through Fail, carrying the path and the 1-based line number.
 */
#include "core/survey/positions_file.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "platform/rtl/errors.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::survey {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    // Comma, semicolon and tab all separate fields, and i == size closes the last one, so "1,2,"
    // gives an empty third field, which Number refuses.
    if (i < line.size() && line[i] != ',' && line[i] != ';' && line[i] != '\t') continue;
    fields.push_back(Trimmed(line.substr(start, i - start)));
    start = i + 1;
  }
  return fields;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::optional<double> Number(std::string_view text) {
  double value = 0.0;
  // from_chars takes no leading plus, so one is stripped first; "+" alone leaves an empty field
  // and is refused.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must parse, so "1.5m" is refused. from_chars reads "." as the decimal point
  // whatever the locale.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // What a single-precision coordinate can hold, infinities and NaN excluded.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return std::nullopt;
  return value;
}

[[noreturn]] void Fail(const std::string& path, std::int64_t line, const std::string& message) {
  rtl::EConvertError error(message);
  error.LocateFile(path);
  error.LocateLine(line);
  throw error;
}

}  // namespace

std::vector<Position> ReadPositionsCsv(const std::string& path, int electrodes) {
  const std::string bytes = rtl::ReadWholeFile(path);
  // A byte order mark is skipped so that the header's first name compares equal.
  std::size_t pos = rtl::ByteOrderMarkLength(bytes);
  std::string_view line;
  std::int64_t number = 0;
  std::optional<bool> withY;  // known once the header is read
  std::vector<Position> positions;
  while (rtl::NextLine(bytes, pos, line)) {
    // Blank lines are counted too, so the numbers given to Fail match the file's own lines.
    ++number;
    if (Trimmed(line).empty()) continue;
    const std::vector<std::string_view> fields = Fields(line);
    if (!withY) {
      std::vector<std::string> names;
      for (const std::string_view field : fields)
        names.push_back(Lower(field));
      if (names == std::vector<std::string>{"x", "y", "z"})
        withY = true;
      else if (names == std::vector<std::string>{"x", "z"})
        withY = false;
      else
        Fail(path, number,
             "the first line must name the columns: x,y,z or x,z (one electrode per line after "
             "it)");
      continue;
    }
    const std::size_t columns = *withY ? 3 : 2;
    if (fields.size() != columns)
      Fail(path, number,
           "this line has " + std::to_string(fields.size()) + " fields, the header names " +
               std::to_string(columns) + ": write one electrode's coordinates per line");
    std::vector<double> values;
    for (const std::string_view field : fields) {
      const std::optional<double> value = Number(field);
      if (!value)
        Fail(path, number,
             "'" + std::string(field) +
                 "' is not a number the instrument can store: write coordinates with \".\" as "
                 "the decimal point, below 3.4e38 in size");
      values.push_back(*value);
    }
    // A negative `electrodes` sets no count. The check runs before the push, so the error names
    // the first surplus line.
    if (electrodes >= 0 && static_cast<int>(positions.size()) == electrodes)
      Fail(path, number,
           "more positions than the " + std::to_string(electrodes) +
               " electrodes: give exactly one line per electrode");
    // A two-column file puts its second value in z and sets y to 0.
    positions.push_back(*withY ? Position{values[0], values[1], values[2]}
                               : Position{values[0], 0.0, values[1]});
  }
  if (!withY) Fail(path, std::max<std::int64_t>(number, 1), "the file has no header x,y,z or x,z");
  // Too few positions are reported at the last line read.
  if (electrodes >= 0 && static_cast<int>(positions.size()) != electrodes)
    Fail(path, number,
         "the file gives " + std::to_string(positions.size()) + " positions for " +
             std::to_string(electrodes) + " electrodes: give exactly one line per electrode");
  return positions;
}

}  // namespace vemrak::survey
