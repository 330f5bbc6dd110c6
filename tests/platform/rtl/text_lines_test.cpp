#include "platform/rtl/text_lines.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/temp_folder.h"

namespace rtl {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

Lines LinesOfText(std::string_view text) {
  Lines lines;
  std::size_t pos = 0;
  std::string_view line;
  while (NextLine(text, pos, line))
    lines.emplace_back(line);
  return lines;
}

Lines LinesOfFile(const std::string& path) {
  TextFileReader reader(path);
  Lines lines;
  std::string_view line;
  while (reader.Next(line))
    lines.emplace_back(line);
  return lines;
}

struct LineCase {
  std::string text;
  Lines lines;
};

void PrintTo(const LineCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.text);
}

const LineCase kLineCases[] = {
    {"a\r\nb\r\n", {"a", "b"}},
    {"a\nb", {"a", "b"}},
    {"a\rb\r", {"a", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"a\r\n\r\n", {"a", ""}},
    {"a\r\r\n", {"a", ""}},
    {"", {}},
    {"\r\n", {""}},
    {"a\0b\r\nc"s, {"a"}},
    {"\0abc"s, {}},
    {"a\r\n\0\r\n"s, {"a"}},
    {" \t x ", {" \t x "}},
};

class LineRule : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineRule, HoldsForText) {
  EXPECT_EQ(LinesOfText(GetParam().text), GetParam().lines);
}

TEST_P(LineRule, HoldsForFile) {
  const vemrak::testing::TempFolder folder;
  EXPECT_EQ(LinesOfFile(folder.Write("lines.txt", GetParam().text)), GetParam().lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineRule, ::testing::ValuesIn(kLineCases));

// Line ends land on every position around the reader's piece boundaries, CR LF split across two
// pieces among them, and one line is longer than a piece.
TEST(TextFileReader, ReadsLargeFilesLikeTheWholeText) {
  std::string text;
  for (int i = 0; text.size() < 300'000; ++i) {
    text.append(static_cast<std::size_t>(i % 37), 'x');
    text += i % 3 == 0 ? "\r\n" : (i % 3 == 1 ? "\r" : "\n");
    if (i == 2000) text.append(200'000, 'y');
  }
  const vemrak::testing::TempFolder folder;
  EXPECT_EQ(LinesOfFile(folder.Write("large.txt", text)), LinesOfText(text));
}

// The first piece read ends between the CR and the LF of one line end.
TEST(TextFileReader, TakesACrLfSplitBetweenPiecesAsOneLineEnd) {
  const std::string longLine(64 * 1024 - 1, 'x');
  const vemrak::testing::TempFolder folder;
  EXPECT_EQ(LinesOfFile(folder.Write("split.txt", longLine + "\r\ny\r\n")), (Lines{longLine, "y"}));
}

// A UTF-8 byte-order mark is skipped at the start of a file only; in memory and later in a file
// its bytes stay text.
TEST(TextFileReader, SkipsAByteOrderMarkAtTheStartOfTheFile) {
  const vemrak::testing::TempFolder folder;
  const std::string bom = "\xEF\xBB\xBF";
  EXPECT_EQ(LinesOfFile(folder.Write("bom.txt", bom + "# A B M N\r\n1 2\r\n")),
            (Lines{"# A B M N", "1 2"}));
  EXPECT_EQ(LinesOfFile(folder.Write("bom-only.txt", bom)), (Lines{""}));
  EXPECT_EQ(LinesOfFile(folder.Write("later.txt", "a\r\n" + bom + "b")), (Lines{"a", bom + "b"}));
  EXPECT_EQ(LinesOfFile(folder.Write("part.txt", "\xEF\xBBx")), (Lines{"\xEF\xBBx"}));
  EXPECT_EQ(LinesOfText(bom + "a"), (Lines{bom + "a"}));
}

TEST(TextFileReader, RefusesWhatCannotBeOpened) {
  const vemrak::testing::TempFolder folder;
  for (const std::string& path : {folder.Path("missing.swi"), folder.Root().string()}) {
    try {
      TextFileReader reader(path);
      FAIL() << "opened " << path;
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.Message(), "Cannot open file " + path);
    }
  }
}

}  // namespace
}  // namespace rtl
