/*
 * Reads a measurement program from a CSV table. It finds the current and potential electrode
 * columns under either naming, keeps the written names of all other columns, and turns each
 * record's four fields into electrode numbers, each row paired with its file line. Any bad header,
 * field or empty table fails at its line through FailAt.
 */
#include "core/exchange/csv_rows.h"

#include <algorithm>
#include <array>
#include <optional>

#include "core/exchange/csv_table.h"
#include "core/exchange/survey_program.h"
#include "core/exchange/text_fields.h"

namespace vemrak::exchange {

CsvRows ReadCsvRows(const std::string& path, int firstElectrode) {
  const CsvTable table = ReadCsvTable(path, "a,b,m,n");
  std::array<std::size_t, 4> columns{};
  // Each of the four columns answers to two names; Column returns the leftmost column whose key
  // matches either.
  const std::array<std::initializer_list<std::string_view>, 4> names{
      {{"a", "c1"}, {"b", "c2"}, {"m", "p1"}, {"n", "p2"}}};
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::optional<std::size_t> column = table.Column(names[i]);
    if (!column)
      FailAt(path, table.headerLine,
             "the first line must name the columns a,b,m,n (or c1,c2,p1,p2), other columns "
             "may stand beside them");
    columns[i] = *column;
  }
  // Only firstElectrode 0 shifts; any other value reads numbers as written. With a shift of 1,
  // "-1" becomes 0 (the remote electrode) and "254" becomes 255.
  const std::int64_t shift = firstElectrode == 0 ? 1 : 0;
  CsvRows read;
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (std::find(columns.begin(), columns.end(), i) == columns.end())
      read.otherColumns.push_back(table.columns[i].written);
  for (const CsvRecord& record : table.records) {
    std::array<int, 4> values{};
    for (std::size_t i = 0; i < values.size(); ++i) {
      const std::string& field = record.fields[columns[i]];
      const std::optional<std::int64_t> value = IntegerIn(field);
      // Accepted values run from -shift to kHighestElectrode - shift. The hint about counting from
      // 0 is added only when reading from 1 and the field is exactly -1.
      if (!value || *value < -shift || *value + shift > survey::kHighestElectrode)
        FailAt(path, record.line,
               "'" + field + "' is no electrode: number them from " +
                   (shift == 0 ? std::string("1 to 255, 0 for the remote electrode") +
                                     (value == -1 ? " (counted from 0, -1 the remote electrode? "
                                                    "Then convert with --first-electrode 0)"
                                                  : "")
                               : "0 to 254, -1 for the remote electrode (--first-electrode 0)"));
      values[i] = static_cast<int>(*value + shift);
    }
    read.rows.push_back({values[0], values[1], values[2], values[3]});
    read.lines.push_back(record.line);
  }
  // Checked after the loop, so a file holding only a header, blank lines or empty spreadsheet rows
  // fails at the header's line.
  if (read.rows.empty()) FailAt(path, table.headerLine, "the file has a header but no row");
  return read;
}

}  // namespace vemrak::exchange
