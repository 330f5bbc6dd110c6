#include "core/exchange/unified_format.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "core/exchange/text_fields.h"
#include "core/image/program_text.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::exchange {
namespace {

// The format's remote electrode and its highest number in this instrument.
constexpr std::int64_t kHighestElectrode = survey::kHighestElectrode;

class UnifiedReader {
 public:
  UnifiedReader(const std::string& path)
      : path_(path), bytes_(rtl::ReadWholeFile(path)), pos_(rtl::ByteOrderMarkLength(bytes_)) {}

  SurveyProgram Read() {
    SurveyProgram program;
    const std::int64_t electrodes = Count("electrodes");
    const std::int64_t countLine = line_;
    if (electrodes > kHighestElectrode)
      FailAt(path_, line_,
             std::to_string(electrodes) +
                 " electrodes, but the instrument numbers them from 1 to " +
                 std::to_string(kHighestElectrode) + ": split the survey");
    std::vector<std::string> tokens = Tokens();
    for (std::int64_t i = 0; i < electrodes; ++i)
      program.electrodes.push_back(Electrode(tokens));
    const std::int64_t data = Count("data");
    std::vector<std::string> dataTokens = Tokens();
    if (dataTokens.empty()) dataTokens = {"a", "b", "m", "n"};
    const std::array<std::size_t, 4> columns = AbmnColumns(dataTokens);
    for (std::int64_t i = 0; i < data; ++i)
      program.rows.push_back(Row(columns, electrodes));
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
    if (!count || *count < 0)
      FailAt(path_, line_,
             "'" + std::string(*content) + "' is no number of " + what +
                 ": the line should hold the count alone (a comment may follow after #)");
    return *count;
  }

  // The token line right after a count, when there is one: names in lower case, units after "/"
  // dropped, "c1 c2 p1 p2" read as "a b m n".
  std::vector<std::string> Tokens() {
    std::size_t ahead = pos_;
    std::string_view line;
    std::int64_t skipped = 0;
    while (rtl::NextLine(bytes_, ahead, line)) {
      ++skipped;
      const std::string_view text = Trimmed(line);
      if (text.empty()) continue;
      if (text.front() != '#') return {};
      pos_ = ahead;
      line_ += skipped;
      tokensLine_ = line_;
      std::vector<std::string> tokens;
      for (const std::string_view word : Words(text.substr(1))) {
        std::string token = Lowered(word.substr(0, word.find('/')));
        if (token == "c1") token = "a";
        if (token == "c2") token = "b";
        if (token == "p1") token = "m";
        if (token == "p2") token = "n";
        if (!token.empty()) tokens.push_back(token);
      }
      return tokens;
    }
    return {};
  }

  static std::optional<std::size_t> Column(const std::vector<std::string>& tokens,
                                           const std::string& name) {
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
    if (words.size() < needed)
      FailAt(path_, line_,
             "this " + what.substr(0, what.size() - (what.back() == 's' ? 1 : 0)) + " has " +
                 std::to_string(words.size()) + " columns, its token line names " +
                 std::to_string(needed) + ": complete the line");
    return words;
  }

  survey::Position Electrode(std::vector<std::string>& tokens) {
    if (tokens.empty()) {
      // Without a token line: x y z, or x z for two columns.
      const std::size_t mark = pos_;
      const std::int64_t line = line_;
      const std::optional<std::string_view> first = NextContent();
      tokens = first && Words(*first).size() == 2 ? std::vector<std::string>{"x", "z"}
                                                  : std::vector<std::string>{"x", "y", "z"};
      pos_ = mark;
      line_ = line;
    }
    const auto x = Column(tokens, "x");
    if (!x) FailAt(path_, tokensLine_, "the electrodes' token line names no x column");
    const auto y = Column(tokens, "y");
    const auto z = Column(tokens, "z");
    const std::size_t needed = std::max({*x, y.value_or(0), z.value_or(0)}) + 1;
    const std::vector<std::string_view> words = Fields(needed, "electrodes");
    const auto value = [&](std::optional<std::size_t> column) {
      if (!column) return 0.0;
      const std::optional<double> number = NumberIn(words[*column]);
      if (!number)
        FailAt(path_, line_,
               "'" + std::string(words[*column]) +
                   "' is not a number the instrument can store: write coordinates with \".\" as "
                   "the decimal point, below 3.4e38 in size");
      return *number;
    };
    return {value(x), value(y), value(z)};
  }

  std::array<std::size_t, 4> AbmnColumns(const std::vector<std::string>& tokens) {
    std::array<std::size_t, 4> columns{};
    const std::array<std::string, 4> names{"a", "b", "m", "n"};
    for (std::size_t i = 0; i < names.size(); ++i) {
      const auto column = Column(tokens, names[i]);
      if (!column)
        FailAt(path_, tokensLine_,
               "the data's token line names no " + names[i] +
                   " column: name the electrodes a b m n (or c1 c2 p1 p2)");
      columns[i] = *column;
    }
    return columns;
  }

  survey::Quadripole Row(const std::array<std::size_t, 4>& columns, std::int64_t electrodes) {
    const std::size_t needed = *std::max_element(columns.begin(), columns.end()) + 1;
    const std::vector<std::string_view> words = Fields(needed, "data");
    std::array<int, 4> values{};
    const std::int64_t highest = electrodes > 0 ? electrodes : kHighestElectrode;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      const std::string_view word = words[columns[i]];
      const std::optional<std::int64_t> value = IntegerIn(word);
      if (!value || *value < 0 || *value > highest)
        FailAt(path_, line_,
               "'" + std::string(word) + "' is no electrode: number them from 1 to " +
                   std::to_string(highest) + ", 0 for the remote electrode");
      values[i] = static_cast<int>(*value);
    }
    return {values[0], values[1], values[2], values[3]};
  }

  std::string path_;
  std::string bytes_;
  std::size_t pos_ = 0;
  std::int64_t line_ = 0;
  std::int64_t tokensLine_ = 0;
};

}  // namespace

SurveyProgram ReadUnifiedFormat(const std::string& path) {
  return UnifiedReader(path).Read();
}

std::string UnifiedFormatText(const SurveyProgram& program) {
  std::string text =
      std::to_string(program.electrodes.size()) + "# Number of electrodes\n# x y z\n";
  for (const survey::Position& at : program.electrodes)
    text += SingleText(at.x) + "\t" + SingleText(at.y) + "\t" + SingleText(at.z) + "\n";
  text += std::to_string(program.rows.size()) + "# Number of data\n# a b m n\n";
  for (const survey::Quadripole& row : program.rows)
    text += std::to_string(row.a) + "\t" + std::to_string(row.b) + "\t" + std::to_string(row.m) +
            "\t" + std::to_string(row.n) + "\n";
  return text + "0\n";
}

}  // namespace vemrak::exchange
