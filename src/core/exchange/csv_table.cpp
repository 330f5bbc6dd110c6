/*
 * Reads delimited text into a CsvTable. The whole file is read and its byte order mark skipped.
 * The first non-blank line becomes the header: it fixes the separator for the file and is split
 * into ColumnNames, each with its written form, lower-cased key and unit. Every later line is
 * split with that same separator into a record tagged with its file line; empty rows are skipped,
 * trailing empty fields are cut back to the header's width, and any other width fails. Column,
 * Number and MetresPer then serve the readers that interpret the fields.
 */
#include "core/exchange/csv_table.h"

#include <algorithm>

#include "core/exchange/survey_program.h"
#include "core/exchange/text_fields.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::exchange {
namespace {

// The order decides mixed headers: "x;y,z" splits on semicolons, and tabs win over both. Ranking
// the semicolon above the comma is what leaves commas free to be decimal marks.
Separator SeparatorOf(std::string_view header) {
  if (header.find('\t') != std::string_view::npos) return Separator::kTab;
  if (header.find(';') != std::string_view::npos) return Separator::kSemicolon;
  if (header.find(',') != std::string_view::npos) return Separator::kComma;
  return Separator::kBlanks;
}

std::string SeparatorName(Separator separator) {
  switch (separator) {
    case Separator::kTab:
      return "tabs";
    case Separator::kSemicolon:
      return "semicolons";
    case Separator::kComma:
      return "commas";
    case Separator::kBlanks:
      return "blanks";
  }
  return {};
}

// Runs of blanks never yield empty fields. With a mark, every mark ends a field, and the loop runs
// to line.size() to close the last one, so "1; 2;" gives "1", "2" and "".
std::vector<std::string> FieldsOf(std::string_view line, Separator separator) {
  std::vector<std::string> fields;
  if (separator == Separator::kBlanks) {
    for (const std::string_view word : Words(line))
      fields.emplace_back(word);
    return fields;
  }
  const char mark = separator == Separator::kTab         ? '\t'
                    : separator == Separator::kSemicolon ? ';'
                                                         : ',';
  std::size_t start = 0;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != mark) continue;
    fields.emplace_back(Trimmed(line.substr(start, i - start)));
    start = i + 1;
  }
  return fields;
}

}  // namespace

// A bracket of either kind wins over a slash. The unit runs to the first closing bracket of either
// kind, or to the end if none: "X [m]" gives x and m, "x/mm" gives x and mm, "depth(cm" gives
// depth and cm.
ColumnName ParseColumnName(std::string_view written) {
  ColumnName name;
  name.written = std::string(Trimmed(written));
  std::string_view text = name.written;
  std::string_view unit;
  if (const std::size_t open = text.find_first_of("[("); open != std::string_view::npos) {
    const std::size_t close = text.find_first_of("])", open);
    unit = text.substr(open + 1,
                       close == std::string_view::npos ? std::string_view::npos : close - open - 1);
    text = text.substr(0, open);
  } else if (const std::size_t slash = text.find('/'); slash != std::string_view::npos) {
    unit = text.substr(slash + 1);
    text = text.substr(0, slash);
  }
  name.key = Lowered(Trimmed(text));
  name.unit = std::string(Trimmed(unit));
  return name;
}

// Keys are compared exactly against the lower-cased column keys, so callers pass them in lower
// case; the leftmost match wins.
std::optional<std::size_t> CsvTable::Column(std::initializer_list<std::string_view> keys) const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (std::find(keys.begin(), keys.end(), columns[i].key) != keys.end()) return i;
  return std::nullopt;
}

// Commas become points only in tab or semicolon tables: "12,5" reads as 12.5 there.
std::optional<double> CsvTable::Number(std::string_view field) const {
  if (!DecimalComma() || field.find(',') == std::string_view::npos) return NumberIn(field);
  std::string pointed(field);
  std::replace(pointed.begin(), pointed.end(), ',', '.');
  return NumberIn(pointed);
}

CsvTable ReadCsvTable(const std::string& path, const std::string& what) {
  CsvTable table;
  table.path = path;
  const std::string bytes = rtl::ReadWholeFile(path);
  // Starting after the mark keeps it out of the first column's name.
  std::size_t pos = rtl::ByteOrderMarkLength(bytes);
  std::string_view line;
  std::int64_t number = 0;
  while (rtl::NextLine(bytes, pos, line)) {
    // Blank lines are counted too, so record lines match the file's own line numbers.
    ++number;
    if (Trimmed(line).empty()) continue;
    if (table.headerLine == 0) {
      table.separator = SeparatorOf(line);
      table.headerLine = number;
      std::vector<std::string> names = FieldsOf(line, table.separator);
      // A header such as "a;b;c;;" names three columns, not five.
      while (!names.empty() && names.back().empty())
        names.pop_back();
      for (const std::string& name : names)
        table.columns.push_back(ParseColumnName(name));
      continue;
    }
    CsvRecord record{number, FieldsOf(line, table.separator)};
    // A spreadsheet's empty row (";;;;") holds nothing, as a blank line does.
    if (std::all_of(record.fields.begin(), record.fields.end(),
                    [](const std::string& field) { return field.empty(); }))
      continue;
    // A spreadsheet's unused columns at the end of a line hold nothing.
    while (record.fields.size() > table.columns.size() && record.fields.back().empty())
      record.fields.pop_back();
    // With a four-column header, "1;2;3;4;;" is trimmed to four fields, while "1;2;3" or
    // "1;2;3;4;5" fails here.
    if (record.fields.size() != table.columns.size())
      FailAt(path, number,
             "this line has " + std::to_string(record.fields.size()) +
                 " fields, the header names " + std::to_string(table.columns.size()) +
                 " columns separated by " + SeparatorName(table.separator) +
                 ": give every line the header's columns, separated as the header is");
    table.records.push_back(std::move(record));
  }
  if (table.headerLine == 0)
    FailAt(path, std::max<std::int64_t>(number, 1), "the file has no header " + what);
  return table;
}

// Case does not matter: "MM" gives 0.001, and an empty unit counts as metres.
std::optional<double> MetresPer(std::string_view unit) {
  const std::string lower = Lowered(unit);
  if (lower.empty() || lower == "m") return 1.0;
  if (lower == "mm") return 0.001;
  if (lower == "cm") return 0.01;
  if (lower == "km") return 1000.0;
  return std::nullopt;
}

}  // namespace vemrak::exchange
