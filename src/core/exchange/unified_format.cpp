/*
 * Reads the unified data format through one UnifiedReader, which keeps a cursor into the whole
 * file's bytes together with the current line number; also writes a program back in that format.
 * Read takes the electrode count, an optional token line, that many position lines, then the data
 * count, its optional token line and that many rows; it reads nothing after them. Every helper
 * advances the shared cursor, so the helpers must run in file order, and each failure is thrown at
 * line_, the last line consumed. Data columns beyond a b m n are kept only when every row gives
 * them all.
 */
#include "core/exchange/unified_format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "core/exchange/csv_table.h"
#include "core/exchange/local_origin.h"
#include "core/exchange/text_fields.h"
#include "core/image/program_text.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::exchange {
namespace {

// The format's remote electrode and its highest number in this instrument.
constexpr std::int64_t kHighestElectrode = survey::kHighestElectrode;

class UnifiedReader {
 public:
  // The cursor starts after any byte order mark so that the first count parses.
  UnifiedReader(const std::string& path, const UnifiedReading& reading)
      : path_(path),
        reading_(reading),
        bytes_(rtl::ReadWholeFile(path)),
        pos_(rtl::ByteOrderMarkLength(bytes_)) {}

  SurveyProgram Read() {
    SurveyProgram program;
    const std::int64_t electrodes = Count("electrodes");
    // Kept because line_ moves on; the error for a file with no content points back at the count
    // line.
    const std::int64_t countLine = line_;
    // With the instrument's limits, more electrodes than kHighestElectrode cannot be numbered; for
    // a general conversion this check is skipped.
    if (reading_.forInstrument && electrodes > kHighestElectrode)
      FailAt(path_, line_,
             std::to_string(electrodes) +
                 " electrodes, but the instrument numbers them from 1 to " +
                 std::to_string(kHighestElectrode) + ": split the survey");
    std::vector<std::string> tokens = Tokens();
    // Copied now because the data's Tokens call clears units_.
    const std::vector<std::string> units = units_;
    // Columns other than x, y and z are noted as dropped; their words are read past but not kept.
    for (const std::string& token : tokens)
      if (token != "x" && token != "y" && token != "z") program.droppedColumns.push_back(token);
    program.electrodesFile = path_;
    program.rowsFile = path_;
    for (std::int64_t i = 0; i < electrodes; ++i) {
      program.electrodes.push_back(Electrode(tokens, units));
      // Electrode has just consumed the position line, so line_ is that electrode's own line.
      program.electrodeLines.push_back(line_);
    }
    const std::int64_t data = Count("data");
    std::vector<std::string> dataTokens = Tokens();
    // Without a data token line the columns are taken as a b m n in that order, which leaves no
    // extra columns.
    if (dataTokens.empty()) dataTokens = {"a", "b", "m", "n"};
    const std::array<std::size_t, 4> columns = AbmnColumns(dataTokens);
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < dataTokens.size(); ++i)
      if (std::find(columns.begin(), columns.end(), i) == columns.end()) {
        others.push_back(i);
        program.dataColumns.push_back(dataTokens[i]);
      }
    bool everyRowWhole = true;
    for (std::int64_t i = 0; i < data; ++i) {
      std::vector<std::string> values;
      program.rows.push_back(Row(columns, electrodes, others, values));
      program.rowLines.push_back(line_);
      // A row with fewer words than its extra columns need gets a short values list, and one such
      // row drops every extra column.
      everyRowWhole = everyRowWhole && values.size() == others.size();
      program.dataValues.push_back(std::move(values));
    }
    // With no extra columns the per-row empty lists are cleared too, so dataValues is either empty
    // or holds one list per row.
    if (!everyRowWhole || program.dataColumns.empty()) {
      program.droppedColumns.insert(program.droppedColumns.end(), program.dataColumns.begin(),
                                    program.dataColumns.end());
      program.dataColumns.clear();
      program.dataValues.clear();
    }
    // Only both counts being zero is refused; either one alone may be zero.
    if (program.electrodes.empty() && program.rows.empty())
      FailAt(path_, countLine,
             "the file holds no electrode and no data: there is nothing to convert");
    return program;
  }

 private:
  // The next line with something outside its comment: that part, trimmed.
  std::optional<std::string_view> NextContent() {
    std::string_view line;
    while (rtl::NextLine(bytes_, pos_, line)) {
      ++line_;
      // Text after '#' on any line is comment; lines with nothing else are skipped but still
      // counted in line_.
      const std::string_view content = Trimmed(line.substr(0, line.find('#')));
      if (!content.empty()) return content;
    }
    return std::nullopt;
  }

  std::int64_t Count(const std::string& what) {
    const std::optional<std::string_view> content = NextContent();
    if (!content)
      FailAt(path_, std::max<std::int64_t>(line_, 1),
             "the file ends where the number of " + what + " should stand");
    const std::optional<std::int64_t> count = IntegerIn(*content);
    // IntegerIn needs the whole content to be the number, so "12 electrodes" fails; negative
    // counts are refused as well.
    if (!count || *count < 0)
      FailAt(path_, line_,
             "'" + std::string(*content) + "' is no number of " + what +
                 ": the line should hold the count alone (a comment may follow after #)");
    return *count;
  }

  // The token line right after a count, when there is one: names in lower case, "c1 c2 p1 p2"
  // read as "a b m n"; each one's unit (after "/") in units_.
  std::vector<std::string> Tokens() {
    units_.clear();
    // Looks ahead with a separate cursor and commits pos_ and line_ only when the next non-blank
    // line starts with '#'; otherwise the cursor stays where it was, and that line is read as
    // data.
    std::size_t ahead = pos_;
    std::string_view line;
    std::int64_t skipped = 0;
    while (rtl::NextLine(bytes_, ahead, line)) {
      ++skipped;
      const std::string_view text = Trimmed(line);
      if (text.empty()) continue;
      // The first non-blank line decides: if it is data, there is no token line.
      if (text.front() != '#') return {};
      pos_ = ahead;
      line_ += skipped;
      tokensLine_ = line_;
      std::vector<std::string> tokens;
      for (const std::string_view word : Words(text.substr(1))) {
        const ColumnName name = ParseColumnName(word);
        std::string token = name.key;
        // c1, c2, p1 and p2 are renamed to a, b, m and n so that AbmnColumns finds them under one
        // name.
        if (token == "c1") token = "a";
        if (token == "c2") token = "b";
        if (token == "p1") token = "m";
        if (token == "p2") token = "n";
        // A word with an empty key is skipped for both tokens and units_, which keeps the two
        // parallel.
        if (token.empty()) continue;
        tokens.push_back(token);
        units_.push_back(name.unit);
      }
      return tokens;
    }
    return {};
  }

  static std::optional<std::size_t> Column(const std::vector<std::string>& tokens,
                                           const std::string& name) {
    // When a name repeats, the first match wins.
    const auto found = std::find(tokens.begin(), tokens.end(), name);
    if (found == tokens.end()) return std::nullopt;
    return static_cast<std::size_t>(found - tokens.begin());
  }

  std::vector<std::string_view> Fields(std::size_t needed, const std::string& what) {
    const std::optional<std::string_view> content = NextContent();
    if (!content)
      FailAt(path_, std::max<std::int64_t>(line_, 1),
             "the file ends before the last of its " + what +
                 ": the count above them is larger "
                 "than the lines that follow");
    std::vector<std::string_view> words = Words(*content);
    // Words beyond `needed` are allowed; only fewer are an error.
    if (words.size() < needed)
      FailAt(path_, line_,
             "this " + what.substr(0, what.size() - (what.back() == 's' ? 1 : 0)) + " has " +
                 std::to_string(words.size()) + " columns, its token line names " +
                 std::to_string(needed) + ": complete the line");
    return words;
  }

  // How many metres one of the column's unit is, as the field's tools write positions.
  double Scale(const std::vector<std::string>& tokens, const std::vector<std::string>& units,
               std::optional<std::size_t> column) {
    // A column with no unit entry, as with no token line or a column past the units, is taken as
    // metres.
    if (!column || *column >= units.size()) return 1.0;
    const std::optional<double> metres = MetresPer(units[*column]);
    if (!metres)
      FailAt(path_, tokensLine_,
             "the column " + tokens[*column] + "/" + units[*column] + " is in '" + units[*column] +
                 "', which this tool does not read as a length: give positions in m, cm, mm or "
                 "km");
    return *metres;
  }

  survey::Position Electrode(std::vector<std::string>& tokens,
                             const std::vector<std::string>& units) {
    // tokens is taken by reference, so the guess made for the first electrode is stored in Read's
    // tokens and reused for every later electrode.
    if (tokens.empty()) {
      // Without a token line: x y z, or x z for two columns.
      const std::size_t mark = pos_;
      const std::int64_t line = line_;
      const std::optional<std::string_view> first = NextContent();
      // If no line follows, the guess falls back to x y z, and Fields then reports the end of the
      // file.
      tokens = first && Words(*first).size() == 2 ? std::vector<std::string>{"x", "z"}
                                                  : std::vector<std::string>{"x", "y", "z"};
      pos_ = mark;
      line_ = line;
    }
    const auto x = Column(tokens, "x");
    if (!x) FailAt(path_, tokensLine_, "the electrodes' token line names no x column");
    const auto y = Column(tokens, "y");
    const auto z = Column(tokens, "z");
    // The line needs words up to the highest named column: tokens y x z need 3 words, and a
    // missing y or z counts as column 0.
    const std::size_t needed = std::max({*x, y.value_or(0), z.value_or(0)}) + 1;
    const std::vector<std::string_view> words = Fields(needed, "electrodes");
    const auto value = [&](std::optional<std::size_t> column) {
      // An absent y or z column gives 0 m.
      if (!column) return 0.0;
      const std::optional<double> number = NumberIn(words[*column]);
      if (!number)
        FailAt(path_, line_,
               "'" + std::string(words[*column]) +
                   "' is not a number the instrument can store: write coordinates with \".\" as "
                   "the decimal point, below 3.4e38 in size");
      // The unit scale applies after parsing, so 1e38 km passes NumberIn but is 1e41 m, which the
      // next check refuses.
      const double metres = *number * Scale(tokens, units, column);
      if (!(std::fabs(metres) <= std::numeric_limits<float>::max()))
        FailAt(path_, line_,
               "'" + std::string(words[*column]) + "' " +
                   (*column < units.size() ? units[*column] : std::string("m")) +
                   " is beyond what a coordinate can hold (3.4e38 m)");
      return metres;
    };
    return {value(x), value(y), value(z)};
  }

  std::array<std::size_t, 4> AbmnColumns(const std::vector<std::string>& tokens) {
    std::array<std::size_t, 4> columns{};
    const std::array<std::string, 4> names{"a", "b", "m", "n"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto column = Column(tokens, names[i]);
      // All four columns must be named; their positions on the token line set which word of a row
      // each one is read from.
      if (!column)
        FailAt(path_, tokensLine_,
               "the data's token line names no " + names[i] +
                   " column: name the electrodes a b m n (or c1 c2 p1 p2)");
      columns[i] = *column;
    }
    return columns;
  }

  // A data row's A B M N, and in `values` those of the `others` columns it gives.
  survey::Quadripole Row(const std::array<std::size_t, 4>& columns, std::int64_t electrodes,
                         const std::vector<std::size_t>& others, std::vector<std::string>& values) {
    // Only the words up to the rightmost electrode column are required; extra columns may be
    // missing.
    const std::size_t needed = *std::max_element(columns.begin(), columns.end()) + 1;
    const std::vector<std::string_view> words = Fields(needed, "data");
    std::array<int, 4> electrodesOfRow{};
    // With firstElectrode 0 every number is shifted up by one: -1, the remote electrode, becomes
    // 0, and 0 becomes electrode 1.
    const std::int64_t shift = reading_.firstElectrode == 0 ? 1 : 0;
    // The highest allowed shifted number is the electrode count when there is one; with no
    // electrodes it is the instrument's highest, or int's maximum minus the shift so that the
    // shifted value still fits an int.
    const std::int64_t highest =
        electrodes > 0 ? electrodes
                       : (reading_.forInstrument ? kHighestElectrode
                                                 : std::numeric_limits<int>::max() - shift);
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view word = words[columns[i]];
      const std::optional<std::int64_t> value = IntegerIn(word);
      // With 48 electrodes counted from 0, the words -1 to 47 pass and 48 fails, since 48 + 1 >
      // 48.
      if (!value || *value < -shift || *value + shift > highest)
        FailAt(path_, line_,
               "'" + std::string(word) + "' is no electrode: number them from " +
                   (shift == 0 ? "1 to " + std::to_string(highest) + ", 0 for the remote electrode"
                               : "0 to " + std::to_string(highest - 1) +
                                     ", -1 for the remote electrode (--first-electrode 0)"));
      electrodesOfRow[i] = static_cast<int>(*value + shift);
    }
    for (const std::size_t column : others)
      if (column < words.size()) values.emplace_back(words[column]);
    return {electrodesOfRow[0], electrodesOfRow[1], electrodesOfRow[2], electrodesOfRow[3]};
  }

  std::string path_;
  UnifiedReading reading_;
  std::string bytes_;
  // Byte offset of the next unread line in bytes_.
  std::size_t pos_ = 0;
  // Number of the last line consumed; 0 before any.
  std::int64_t line_ = 0;
  // Line of the last token line read, where errors about column names are reported.
  std::int64_t tokensLine_ = 0;
  std::vector<std::string> units_;  // of the last token line
};

}  // namespace

SurveyProgram ReadUnifiedFormat(const std::string& path, const UnifiedReading& reading) {
  return UnifiedReader(path, reading).Read();
}

std::string UnifiedFormatText(const SurveyProgram& program,
                              const std::vector<std::string>& comments) {
  std::string text;
  for (const std::string& comment : comments)
    text += "# " + CommentSafe(comment) + "\n";
  // The count line carries its own comment after '#', which the reader strips; "# x y z" is always
  // written so that positions read back as x, y and z.
  text += std::to_string(program.electrodes.size()) + "# Number of electrodes\n# x y z\n";
  // Every digit the positions were read with: a single's from a program file, a double's else.
  const auto Coordinate = [&](double value) {
    return program.singlePositions ? SingleText(value) : DoubleText(value);
  };
  for (const survey::Position& at : program.electrodes)
    text += Coordinate(at.x) + "\t" + Coordinate(at.y) + "\t" + Coordinate(at.z) + "\n";
  text += std::to_string(program.rows.size()) + "# Number of data\n# a b m n";
  // Extra columns are written only when dataValues holds one list per row; a program whose
  // dataValues was cleared gets the plain header.
  const bool extra = program.dataValues.size() == program.rows.size();
  if (extra)
    for (const std::string& column : program.dataColumns)
      text += " " + column;
  text += "\n";
  for (std::size_t i = 0; i < program.rows.size(); ++i) {
    const survey::Quadripole& row = program.rows[i];
    // Electrode numbers are written as stored, counted from 1 with 0 for the remote electrode,
    // whatever firstElectrode the input was read with.
    text += std::to_string(row.a) + "\t" + std::to_string(row.b) + "\t" + std::to_string(row.m) +
            "\t" + std::to_string(row.n);
    if (extra)
      for (const std::string& value : program.dataValues[i])
        text += "\t" + value;
    text += "\n";
  }
  // The closing 0 is the topography count, which here is none.
  return text + "0\n";
}

}  // namespace vemrak::exchange
