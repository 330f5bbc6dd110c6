#include "core/image/program_fix.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "core/image/header_likeness.h"
#include "core/image/section_scan.h"

namespace vemrak {
namespace {

constexpr char kLineEnd[] = "\r\n";
// Fields of a row: the label, then A B M N, or X Y Z.
constexpr std::size_t kAbmnFields = 5;
constexpr std::size_t kXyzFields = 4;

class Mends {
 public:
  void Note(const std::string& what, std::int64_t line) {
    auto found = std::find_if(mends_.begin(), mends_.end(),
                              [&](const ProgramMend& mend) { return mend.what == what; });
    if (found == mends_.end()) {
      mends_.push_back({what, 1, line});
      return;
    }
    ++found->lines;
  }
  std::vector<ProgramMend> Take() { return std::move(mends_); }

 private:
  std::vector<ProgramMend> mends_;
};

void AppendUtf8(std::string& text, char32_t code) {
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// Whether `bytes` alternate NUL and non-NUL over their start, NULs at odd offsets (`little`
// endian) or at even ones.
bool AlternatesNul(std::string_view bytes, bool little) {
  constexpr std::size_t kLook = 64;
  const std::size_t length = std::min(bytes.size(), kLook) & ~std::size_t{1};
  if (length < 2) return false;
  for (std::size_t i = 0; i < length; ++i)
    if ((bytes[i] == '\0') != ((i % 2 == 1) == little)) return false;
  return true;
}

// The byte order of UTF-16 text, and where its characters start; nothing for other bytes.
std::optional<std::pair<bool, std::size_t>> Utf16Layout(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE") && AlternatesNul(bytes.substr(2), true))
    return std::pair{true, std::size_t{2}};
  if (bytes.starts_with("\xFE\xFF") && AlternatesNul(bytes.substr(2), false))
    return std::pair{false, std::size_t{2}};
  if (AlternatesNul(bytes, true)) return std::pair{true, std::size_t{0}};
  if (AlternatesNul(bytes, false)) return std::pair{false, std::size_t{0}};
  return std::nullopt;
}

// UTF-16 text as 8-bit text; nothing for other bytes.
std::optional<std::string> FromUtf16(std::string_view bytes) {
  const auto layout = Utf16Layout(bytes);
  if (!layout) return std::nullopt;
  const bool little = layout->first;
  const std::size_t start = layout->second;
  std::string text;
  for (std::size_t i = start; i + 1 < bytes.size(); i += 2) {
    const auto low = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
    const auto high = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
    char32_t unit = static_cast<char32_t>(high << 8 | low);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      const auto nextLow = static_cast<unsigned char>(bytes[i + 2 + (little ? 0 : 1)]);
      const auto nextHigh = static_cast<unsigned char>(bytes[i + 2 + (little ? 1 : 0)]);
      const char32_t next = static_cast<char32_t>(nextHigh << 8 | nextLow);
      if (next >= 0xDC00 && next < 0xE000) {
        unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
        i += 2;
      }
    }
    AppendUtf8(text, unit);
  }
  return text;
}

// The fields of a row as a spreadsheet or an editor wrote it, when one separator makes a whole
// row of them: tabs, else semicolons, else commas, else runs of spaces. `how` names it.
std::optional<std::vector<std::string>> RowFields(std::string_view line, std::size_t rowFields,
                                                  std::string& how) {
  const auto trimmed = [](std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
      text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
      text.remove_suffix(1);
    return std::string(text);
  };
  struct Kind {
    char mark;
    const char* name;
  };
  constexpr std::array<Kind, 3> kKinds{{{'\t', "tabs"}, {';', "semicolons"}, {',', "commas"}}};
  // The first separator that makes a whole row; a comma that does not is a decimal comma
  // between fields separated otherwise.
  for (const Kind& kind : kKinds) {
    if (line.find(kind.mark) == std::string_view::npos) continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
      if (i < line.size() && line[i] != kind.mark) continue;
      fields.push_back(trimmed(line.substr(start, i - start)));
      start = i + 1;
    }
    // A spreadsheet's unused columns at the end.
    while (fields.size() > rowFields && fields.back().empty())
      fields.pop_back();
    if (fields.size() != rowFields ||
        std::any_of(fields.begin(), fields.end(),
                    [](const std::string& field) { return field.empty(); }))
      continue;
    how = std::string("fields separated by ") + kind.name;
    return fields;
  }
  std::vector<std::string> fields;
  for (const std::string_view word : BlankWords(line))
    fields.emplace_back(word);
  if (fields.size() != rowFields) return std::nullopt;
  std::string single = fields[0];
  for (std::size_t i = 1; i < fields.size(); ++i)
    single += " " + fields[i];
  how = single == line ? "" : "fields aligned with several spaces or blanks";
  return fields;
}

}  // namespace

bool IsUtf16Text(std::string_view bytes) {
  return Utf16Layout(bytes).has_value();
}

MendedProgram MendProgramText(std::string_view bytes) {
  Mends mends;
  std::string decoded;
  if (const std::optional<std::string> text = FromUtf16(bytes)) {
    decoded = *text;
    mends.Note("UTF-16 text made 8-bit text", 1);
  } else {
    decoded = std::string(bytes);
  }
  std::string_view text = decoded;
  if (text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
    mends.Note("byte-order mark removed", 1);
  }
  MendedProgram mended;
  // The section the line stands in: none, "# A B M N" or "# X Y Z".
  enum class Section { kNone, kAbmn, kXyz };
  Section section = Section::kNone;
  std::int64_t number = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++number;
    std::size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n')
      ++end;
    std::string line(text.substr(pos, end - pos));
    if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') {
      pos = end + 2;
    } else {
      if (end < text.size()) mends.Note("line ends made CR LF", number);
      pos = end + 1;
    }
    if (line == kAbmnHeader || line == kXyzHeader) {
      section = line == kAbmnHeader ? Section::kAbmn : Section::kXyz;
    } else if (const std::optional<std::string_view> header = ResembledHeader(line)) {
      line = std::string(*header);
      section = line == kAbmnHeader ? Section::kAbmn : Section::kXyz;
      mends.Note("section headers written exactly", number);
    } else if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos &&
               line[line.find_first_not_of(" \t")] == '#') {
      // A line "#" ends a section (a spreadsheet adds its separators); other comments stay as
      // they are.
      if (line.find_first_not_of(" \t#;,") == std::string::npos) {
        section = Section::kNone;
        if (line != "#") mends.Note("section ends written exactly", number);
        line = "#";
      }
    } else if (section != Section::kNone && !line.empty() &&
               line.find_first_not_of(" \t;,") == std::string::npos) {
      // A spreadsheet's empty row: its separators and nothing else.
      mends.Note("empty spreadsheet rows removed", number);
      continue;
    } else if (section != Section::kNone && !line.empty()) {
      std::string how;
      if (const auto fields =
              RowFields(line, section == Section::kAbmn ? kAbmnFields : kXyzFields, how)) {
        std::vector<std::string> values = *fields;
        // Behind tabs, semicolons or spaces a comma in a coordinate is a decimal comma.
        if (section == Section::kXyz && how != "fields separated by commas") {
          bool comma = false;
          for (std::size_t i = 1; i < values.size(); ++i)
            if (std::count(values[i].begin(), values[i].end(), ',') == 1) {
              std::replace(values[i].begin(), values[i].end(), ',', '.');
              comma = true;
            }
          if (comma) mends.Note("decimal commas made decimal points", number);
        }
        std::string row = values[0];
        for (std::size_t i = 1; i < values.size(); ++i)
          row += " " + values[i];
        if (!how.empty()) mends.Note(how, number);
        line = row;
      }
    }
    mended.text += line + kLineEnd;
  }
  mended.mends = mends.Take();
  return mended;
}

}  // namespace vemrak
