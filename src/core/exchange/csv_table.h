// A table of delimited text as spreadsheets and the field's tools save it: a header line naming
// the columns, then one record per line. The separator is decided once per file, from the
// header: a tab, else a semicolon, else a comma, else runs of blanks. Behind a semicolon or a tab
// a decimal comma is a decimal point, as a spreadsheet in a comma locale writes it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemrak::exchange {

enum class Separator { kTab, kSemicolon, kComma, kBlanks };

// A column's name as written ("X [m]", "x/mm", "Remote"), split into what it names and its unit.
struct ColumnName {
  std::string written;
  std::string key;   // lower case, without the unit: "x", "remote"
  std::string unit;  // as written between [ ] or ( ) or after "/": "m", "mm"; empty for none
};

ColumnName ParseColumnName(std::string_view written);

struct CsvRecord {
  std::int64_t line = 0;  // counted from 1
  std::vector<std::string> fields;
};

struct CsvTable {
  std::string path;
  Separator separator = Separator::kComma;
  std::int64_t headerLine = 0;
  std::vector<ColumnName> columns;
  std::vector<CsvRecord> records;

  // The column named `key` (one of `keys`), if the header has one.
  std::optional<std::size_t> Column(std::initializer_list<std::string_view> keys) const;
  bool DecimalComma() const {
    return separator == Separator::kSemicolon || separator == Separator::kTab;
  }
  // The number in `field` as this table writes numbers; nothing for anything else.
  std::optional<double> Number(std::string_view field) const;
};

// Reads the table at `path`. Blank lines are skipped; empty fields at the end of a line beyond
// the header's columns (a spreadsheet's unused columns) are dropped. A record with another number
// of fields than the header is an error at its line (rtl::EConvertError located there); a file that
// cannot be read throws rtl::EFOpenError. `what` names the header's expected columns for the
// message on a file without one.
CsvTable ReadCsvTable(const std::string& path, const std::string& what);

// Metres in one `unit` of length as the field's tools write them: "" and "m" 1, "mm", "cm",
// "km"; nothing for any other unit.
std::optional<double> MetresPer(std::string_view unit);

}  // namespace vemrak::exchange
