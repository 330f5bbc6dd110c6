#include "core/exchange/positions_file.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/exchange/survey_program.h"
#include "core/exchange/text_fields.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::exchange {

std::vector<survey::Position> ReadPositionsCsv(const std::string& path, int electrodes) {
  const std::string bytes = rtl::ReadWholeFile(path);
  std::size_t pos = rtl::ByteOrderMarkLength(bytes);
  std::string_view line;
  std::int64_t number = 0;
  std::optional<bool> withY;  // known once the header is read
  std::vector<survey::Position> positions;
  while (rtl::NextLine(bytes, pos, line)) {
    ++number;
    if (Trimmed(line).empty()) continue;
    const std::vector<std::string_view> fields = Split(line, ",;\t");
    if (!withY) {
      std::vector<std::string> names;
      for (const std::string_view field : fields)
        names.push_back(Lowered(field));
      if (names == std::vector<std::string>{"x", "y", "z"})
        withY = true;
      else if (names == std::vector<std::string>{"x", "z"})
        withY = false;
      else
        FailAt(path, number,
               "the first line must name the columns: x,y,z or x,z (one electrode per line after "
               "it)");
      continue;
    }
    const std::size_t columns = *withY ? 3 : 2;
    if (fields.size() != columns)
      FailAt(path, number,
             "this line has " + std::to_string(fields.size()) + " fields, the header names " +
                 std::to_string(columns) + ": write one electrode's coordinates per line");
    std::vector<double> values;
    for (const std::string_view field : fields) {
      const std::optional<double> value = NumberIn(field);
      if (!value)
        FailAt(path, number,
               "'" + std::string(field) +
                   "' is not a number the instrument can store: write coordinates with \".\" as "
                   "the decimal point, below 3.4e38 in size");
      values.push_back(*value);
    }
    if (electrodes >= 0 && static_cast<int>(positions.size()) == electrodes)
      FailAt(path, number,
             "more positions than the " + std::to_string(electrodes) +
                 " electrodes: give exactly one line per electrode");
    positions.push_back(*withY ? survey::Position{values[0], values[1], values[2]}
                               : survey::Position{values[0], 0.0, values[1]});
  }
  if (!withY)
    FailAt(path, std::max<std::int64_t>(number, 1), "the file has no header x,y,z or x,z");
  if (electrodes >= 0 && static_cast<int>(positions.size()) != electrodes)
    FailAt(path, number,
           "the file gives " + std::to_string(positions.size()) + " positions for " +
               std::to_string(electrodes) + " electrodes: give exactly one line per electrode");
  return positions;
}

}  // namespace vemrak::exchange
