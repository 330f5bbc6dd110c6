/*
 * Reads electrode positions from a CSV table. An x column is required; y, z, a label or electrode
 * column, and a remote column are optional, and units in the header scale each axis to metres.
 * Every other column is noted as left out. Each record becomes a position numbered by its label
 * or, without one, by its place among the rows; remote rows are kept apart by number. The numbers
 * must then run from 1 without gaps, and the positions come out in number order with their lines.
 * ExactPositions adds a check on the expected count, and ReadPositionsCsv chains the two.
 */
#include "core/exchange/positions_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string_view>

#include "core/exchange/csv_table.h"
#include "core/exchange/survey_program.h"
#include "core/exchange/text_fields.h"

namespace vemrak::exchange {
namespace {

constexpr char kExpected[] = "naming the columns x,y,z (or x,z), one electrode per line after it";
// More electrodes than any line or grid of the field has; a larger label is a slip.
constexpr std::int64_t kHighestLabel = 100000;
// The missing electrode numbers named in a message; the rest are counted.
constexpr std::size_t kMissingNamed = 10;

// Case-insensitive; an empty field counts as false, so a blank remote cell marks an ordinary
// electrode.
std::optional<bool> Truth(std::string_view text) {
  const std::string lower = Lowered(text);
  if (lower == "true" || lower == "1" || lower == "yes") return true;
  if (lower == "false" || lower == "0" || lower == "no" || lower.empty()) return false;
  return std::nullopt;
}

std::string Listed(const std::vector<std::int64_t>& numbers) {
  std::string text;
  for (const std::int64_t number : numbers)
    text += (text.empty() ? "" : ", ") + std::to_string(number);
  return text;
}

}  // namespace

PositionsTable ReadPositionsTable(const std::string& path) {
  const CsvTable table = ReadCsvTable(path, kExpected);
  PositionsTable positions;
  positions.headerLine = table.headerLine;
  const std::optional<std::size_t> x = table.Column({"x"});
  if (!x)
    FailAt(path, table.headerLine,
           "the first line must name the columns: x,y,z or x,z (one electrode per line after it; "
           "label or electrode, remote and units such as 'x [m]' may stand beside them)");
  const std::optional<std::size_t> y = table.Column({"y"});
  const std::optional<std::size_t> z = table.Column({"z"});
  const std::optional<std::size_t> label = table.Column({"label", "electrode"});
  const std::optional<std::size_t> remote = table.Column({"remote"});
  // Axes without a column keep scale 1 and value 0. With "x [cm]" the factor is 0.01, so 250 reads
  // as 2.5 m.
  std::array<double, 3> scale{1.0, 1.0, 1.0};
  const std::array<std::optional<std::size_t>, 3> axes{x, y, z};
  for (std::size_t axis = 0; axis < axes.size(); ++axis) {
    if (!axes[axis]) continue;
    const ColumnName& name = table.columns[*axes[axis]];
    const std::optional<double> metres = MetresPer(name.unit);
    if (!metres)
      FailAt(path, table.headerLine,
             "the column '" + name.written + "' is in '" + name.unit +
                 "', which this tool does not read as a length: give positions in m, cm, mm or "
                 "km");
    scale[axis] = *metres;
  }
  std::string ignored;
  // Comparing an index with an empty optional is always unequal, so only the columns actually
  // present are excluded.
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (i != x && i != y && i != z && i != label && i != remote)
      ignored += (ignored.empty() ? "'" : ", '") + table.columns[i].written + "'";
  // Singular or plural wording is chosen by whether the quoted list holds a comma.
  if (!ignored.empty())
    positions.notes.push_back(ignored.find(',') == std::string::npos
                                  ? "the column " + ignored + " gives no position and is left out"
                                  : "the columns " + ignored +
                                        " give no positions and are left out");
  // Keyed by electrode number, holding each position and its line. The map's order is what puts
  // the output in number order whatever the rows' order.
  std::map<std::int64_t, std::pair<survey::Position, std::int64_t>> numbered;
  std::int64_t next = 1;
  for (const CsvRecord& record : table.records) {
    std::array<double, 3> values{0.0, 0.0, 0.0};
    for (std::size_t axis = 0; axis < axes.size(); ++axis) {
      if (!axes[axis]) continue;
      const std::string& field = record.fields[*axes[axis]];
      const std::optional<double> value = table.Number(field);
      if (!value)
        FailAt(path, record.line,
               "'" + field + "' is not a number: write coordinates as " +
                   (table.DecimalComma() ? "12.5 or 12,5" : "12.5") + ", below 3.4e38 in size");
      values[axis] = *value * scale[axis];
      // Written as a negated test so that NaN and infinity fail too, since every comparison with
      // NaN is false. The limit applies after scaling, so a modest value in km can exceed it.
      if (!(std::fabs(values[axis]) <= std::numeric_limits<float>::max()))
        FailAt(path, record.line,
               "'" + field + "' " + table.columns[*axes[axis]].unit +
                   " is beyond what a coordinate can hold (3.4e38 m)");
    }
    // next advances on every row, remote and labelled ones included, so unlabelled numbering
    // follows row order.
    std::int64_t number = next++;
    if (label) {
      const std::optional<std::int64_t> given = IntegerIn(record.fields[*label]);
      if (!given)
        FailAt(path, record.line,
               "'" + record.fields[*label] +
                   "' is no electrode number: label the electrodes 1, 2, 3 ...");
      number = *given;
    }
    if (remote) {
      const std::optional<bool> isRemote = Truth(record.fields[*remote]);
      if (!isRemote)
        FailAt(path, record.line,
               "'" + record.fields[*remote] + "' is neither true nor false for remote");
      // Remote rows skip the range and duplicate checks and get no position, but their coordinates
      // were already checked above.
      if (*isRemote) {
        positions.remoteLabels.push_back(number);
        continue;
      }
    }
    // Label 0 reaches here only when the row is not marked remote, and then it fails.
    if (number < 1 || number > kHighestLabel)
      FailAt(path, record.line,
             "electrode " + std::to_string(number) +
                 ": number the electrodes from 1 (0 stands for the remote electrode), at most " +
                 std::to_string(kHighestLabel));
    // emplace keeps the first entry, so a repeated number fails while naming the earlier line.
    const auto [earlier, first] = numbered.emplace(
        number, std::pair{survey::Position{values[0], values[1], values[2]}, record.line});
    if (!first)
      FailAt(path, record.line,
             "electrode " + std::to_string(number) + " already has a position on line " +
                 std::to_string(earlier->second.second) + ": give each electrode one line");
  }
  if (numbered.empty())
    FailAt(path, table.headerLine,
           "the file has a header but no position: add one line per electrode");
  const std::int64_t highest = numbered.rbegin()->first;
  // All numbers are distinct and between 1 and highest, so this difference is exactly the count
  // missing. Numbers 1, 2 and 5 give 2 gaps: 3 and 4.
  const std::int64_t gaps = highest - static_cast<std::int64_t>(numbered.size());
  if (gaps > 0) {
    std::vector<std::int64_t> missing;
    // Names at most kMissingNamed numbers. With only 1 and 30 present, it lists 2 to 11 and then
    // says "and 18 more".
    for (std::int64_t k = 1; k <= highest && missing.size() < kMissingNamed; ++k)
      if (!numbered.contains(k)) missing.push_back(k);
    const std::int64_t unnamed = gaps - static_cast<std::int64_t>(missing.size());
    // Reported at the header's line, since missing electrodes have no line of their own.
    FailAt(path, table.headerLine,
           "no position for electrode" + std::string(gaps == 1 ? " " : "s ") + Listed(missing) +
               (unnamed > 0 ? " and " + std::to_string(unnamed) + " more" : std::string()) +
               ": number the electrodes from 1 without gaps");
  }
  for (const auto& [number, position] : numbered) {
    positions.electrodes.push_back(position.first);
    positions.lines.push_back(position.second);
  }
  return positions;
}

std::vector<survey::Position> ReadPositionsCsv(const std::string& path, int electrodes) {
  return ExactPositions(ReadPositionsTable(path), path, electrodes);
}

// A negative count skips both checks. With too many positions, the error sits on the first surplus
// line in number order: for 24 electrodes and 26 positions, the line of the 25th. With too few, it
// sits on the last position's line, or on the header when there is none.
std::vector<survey::Position> ExactPositions(const PositionsTable& table, const std::string& path,
                                             int electrodes) {
  const int given = static_cast<int>(table.electrodes.size());
  if (electrodes >= 0 && given > electrodes)
    FailAt(path, table.lines[static_cast<std::size_t>(electrodes)],
           "more positions than the " + std::to_string(electrodes) +
               " electrodes: give exactly one line per electrode");
  if (electrodes >= 0 && given != electrodes)
    FailAt(path, table.lines.empty() ? table.headerLine : table.lines.back(),
           "the file gives " + std::to_string(given) + " positions for " +
               std::to_string(electrodes) + " electrodes: give exactly one line per electrode");
  return table.electrodes;
}

}  // namespace vemrak::exchange
