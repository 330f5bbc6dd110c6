#include "core/exchange/csv_rows.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/exchange/survey_program.h"
#include "core/exchange/text_fields.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::exchange {
namespace {

constexpr char kSeparators[] = ",;\t";

// The columns of A, B, M and N that the header names; nothing when it names none of them.
std::optional<std::array<std::size_t, 4>> HeaderColumns(
    const std::vector<std::string_view>& fields) {
  const std::array<std::array<const char*, 2>, 4> names{
      {{"a", "c1"}, {"b", "c2"}, {"m", "p1"}, {"n", "p2"}}};
  std::array<std::size_t, 4> columns{};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto found = std::find_if(fields.begin(), fields.end(), [&](std::string_view field) {
      const std::string name = Lowered(field);
      return name == names[i][0] || name == names[i][1];
    });
    if (found == fields.end()) return std::nullopt;
    columns[i] = static_cast<std::size_t>(found - fields.begin());
  }
  return columns;
}

}  // namespace

std::vector<survey::Quadripole> ReadCsvRows(const std::string& path) {
  const std::string bytes = rtl::ReadWholeFile(path);
  std::size_t pos = rtl::ByteOrderMarkLength(bytes);
  std::string_view line;
  std::int64_t number = 0;
  std::optional<std::array<std::size_t, 4>> columns;
  std::vector<survey::Quadripole> rows;
  while (rtl::NextLine(bytes, pos, line)) {
    ++number;
    if (Trimmed(line).empty()) continue;
    const std::vector<std::string_view> fields = Split(line, kSeparators);
    if (!columns) {
      columns = HeaderColumns(fields);
      if (!columns)
        FailAt(path, number,
               "the first line must name the columns a,b,m,n (or c1,c2,p1,p2), other columns "
               "may stand beside them");
      continue;
    }
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::size_t column = (*columns)[i];
      if (column >= fields.size())
        FailAt(path, number,
               "this line has " + std::to_string(fields.size()) +
                   " fields, fewer than the header's columns: complete the row");
      const std::optional<std::int64_t> value = IntegerIn(fields[column]);
      if (!value || *value < 0 || *value > survey::kHighestElectrode)
        FailAt(path, number,
               "'" + std::string(fields[column]) +
                   "' is no electrode: number them from 1 to 255, 0 for the remote electrode");
      values[i] = static_cast<int>(*value);
    }
    rows.push_back({values[0], values[1], values[2], values[3]});
  }
  if (!columns) FailAt(path, std::max<std::int64_t>(number, 1), "the file has no header a,b,m,n");
  if (rows.empty()) FailAt(path, number, "the file has a header but no row");
  return rows;
}

}  // namespace vemrak::exchange
