/*
 * Feeds a text line by line through a LineSource into SectionScan and records every row it hands
 * over, with fields joined by "|", together with the message of any rtl::Exception. The cases pin
 * down that only an exact header opens a section, what ends a section, and that an empty line
 * inside an open section of the scanned kind throws after the earlier rows have been delivered.
 */
#include "core/image/section_scan.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"
#include "platform/rtl/string_list.h"

namespace vemrak {
namespace {

struct ScanResult {
  std::vector<std::string> rows;  // each row's fields joined by "|"
  std::string error;
  bool operator==(const ScanResult&) const = default;
};

void PrintTo(const ScanResult& r, std::ostream* out) {
  *out << ::testing::PrintToString(r.rows) << " error " << ::testing::PrintToString(r.error);
}

ScanResult Scan(const std::string& text, std::string_view header) {
  rtl::TStringList lines;
  lines.SetText(text);
  int next = 0;
  // Returns false once every line is used, which ends the scan. Each view points into lines, which
  // outlives the scan.
  const LineSource source = [&](std::string_view& line) {
    if (next == lines.Count()) return false;
    line = lines.Strings(next++);
    return true;
  };
  ScanResult result;
  try {
    // The callback receives rows in file order, across every matching section.
    SectionScan(source, header, [&result](const FieldList& fields) {
      std::string row;
      for (int i = 0; i < fields.Count(); ++i)
        row += (i > 0 ? "|" : "") + std::string(fields.At(i));
      result.rows.push_back(row);
    });
  } catch (const rtl::Exception& error) {
    // Rows collected before the throw stay in result, so a case can expect both rows and an error.
    result.error = error.Message();
  }
  return result;
}

constexpr char kExample[] =
    "survey line 1\r\n# A B M N\r\n1 1 2 3 4\r\n2 0 25 26 30\r\n# X Y Z\r\n1 0 0 0\r\n"
    "2 1.5 0 -0.25\r\n3 3 0 0.5\r\n#\r\n";

struct ScanCase {
  const char* name;
  std::string text;
  std::string_view header;
  ScanResult expected;
};

void PrintTo(const ScanCase& c, std::ostream* out) {
  *out << c.name;
}

class SectionScanCases : public ::testing::TestWithParam<ScanCase> {};

TEST_P(SectionScanCases, VisitsTheRowsOfMatchingSections) {
  EXPECT_EQ(Scan(GetParam().text, GetParam().header), GetParam().expected);
}

// A header with a trailing space, in lower case or with a double space opens nothing. "#" and "#
// note" end a section, but "#word" is a row. A line holding one space is a row with one empty
// field. An empty line throws only inside a section of the scanned kind, and
// "EmptyLineInOtherKindOnly" shows that one in another kind is passed over.
const ScanCase kScanCases[] = {
    {"ExampleAbmn", kExample, kAbmnHeader, {{"1|1|2|3|4", "2|0|25|26|30"}, ""}},
    {"ExampleXyz", kExample, kXyzHeader, {{"1|0|0|0", "2|1.5|0|-0.25", "3|3|0|0.5"}, ""}},
    {"HeaderWithTrailingSpace", "# A B M N \r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"LowerCaseHeader", "# a b m n\r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"HeaderWithDoubleSpace", "#  A B M N\r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"HeaderOnLastLine", "x\r\n# A B M N\r\n", kAbmnHeader, {}},
    {"HeaderThenEnd", "# A B M N\r\n#\r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"OpenSectionWithOneFinalLineEnd",
     "# A B M N\r\n1 1 2 3 4\r\n",
     kAbmnHeader,
     {{"1|1|2|3|4"}, ""}},
    {"OpenSectionWithTwoFinalLineEnds",
     "# A B M N\r\n1 1 2 3 4\r\n\r\n",
     kAbmnHeader,
     {{"1|1|2|3|4"}, "List index out of bounds (0)"}},
    {"EmptyLinesOutsideSections",
     "\r\n# A B M N\r\n1 1 2 3 4\r\n#\r\n\r\n",
     kAbmnHeader,
     {{"1|1|2|3|4"}, ""}},
    {"WordAfterHashIsARow", "# A B M N\r\n#word\r\n", kAbmnHeader, {{"#word"}, ""}},
    {"HashSpaceWordEnds", "# A B M N\r\n# note\r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"HashSpaceEnds", "# A B M N\r\n# \r\n1 1 2 3 4\r\n", kAbmnHeader, {}},
    {"SpaceLineIsARow", "# A B M N\r\n \r\n", kAbmnHeader, {{""}, ""}},
    {"LeadingSpaceRow", "# A B M N\r\n 1 2 3 4\r\n", kAbmnHeader, {{"|1|2|3|4"}, ""}},
    {"TabRowIsOneField", "# A B M N\r\n1\t1\t2\t3\t4\r\n", kAbmnHeader, {{"1\t1\t2\t3\t4"}, ""}},
    {"OtherHeaderEndsTheSection",
     "# X Y Z\r\n1 0 0 0\r\n# A B M N\r\n1 1 2 3 4\r\n",
     kXyzHeader,
     {{"1|0|0|0"}, ""}},
    {"SectionsInFileOrder",
     "# A B M N\r\n1 1 2 3 4\r\n# X Y Z\r\n1 0 0 0\r\n# A B M N\r\n2 5 6 7 8\r\n",
     kAbmnHeader,
     {{"1|1|2|3|4", "2|5|6|7|8"}, ""}},
    {"EmptyLineInOtherKindOnly",
     "# X Y Z\r\n\r\n# A B M N\r\n1 1 2 3 4\r\n",
     kAbmnHeader,
     {{"1|1|2|3|4"}, ""}},
};

INSTANTIATE_TEST_SUITE_P(Files, SectionScanCases, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vemrak
