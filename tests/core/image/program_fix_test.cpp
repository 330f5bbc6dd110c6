// Files as spreadsheets and editors save them, mended where a program can mend them without
// guessing, each kind of change counted from its first line; what cannot be mended stays.
#include "core/image/program_fix.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vemrak {
namespace {

using namespace std::string_literals;

struct Mend {
  const char* what;
  std::string bytes;
  std::string text;
  std::vector<std::string> mends;  // "what@firstLine×lines"
};

std::vector<std::string> Told(const MendedProgram& mended) {
  std::vector<std::string> told;
  for (const ProgramMend& mend : mended.mends)
    told.push_back(mend.what + "@" + std::to_string(mend.firstLine) + "x" +
                   std::to_string(mend.lines));
  return told;
}

class Mending : public ::testing::TestWithParam<Mend> {};

TEST_P(Mending, GivesTheFileTheFormatReads) {
  const MendedProgram mended = MendProgramText(GetParam().bytes);
  EXPECT_EQ(mended.text, GetParam().text);
  EXPECT_EQ(Told(mended), GetParam().mends);
}

INSTANTIATE_TEST_SUITE_P(
    Files, Mending,
    ::testing::Values(
        Mend{"NothingToMend",
             "# A B M N\r\n1 1 2 3 4\r\n#\r\n",
             "# A B M N\r\n1 1 2 3 4\r\n#\r\n",
             {}},
        // A whole sheet saved with semicolons and a decimal comma.
        Mend{"SemicolonSheet",
             "# A B M N;;;;\n1;1;2;3;4;;\n#;;;;\n# x y z;;;\n1;0,5;0;0,25\n",
             "# A B M N\r\n1 1 2 3 4\r\n#\r\n# X Y Z\r\n1 0.5 0 0.25\r\n",
             {"line ends made CR LF@1x5", "section headers written exactly@1x2",
              "fields separated by semicolons@2x2", "section ends written exactly@3x1",
              "decimal commas made decimal points@5x1"}},
        Mend{"TabsAndAlignedColumns",
             "# A B M N\r\n1\t1\t2\t3\t4\r\n2   2   3   4   5\r\n",
             "# A B M N\r\n1 1 2 3 4\r\n2 2 3 4 5\r\n",
             {"fields separated by tabs@2x1", "fields aligned with several spaces or blanks@3x1"}},
        // Commas between the fields: no comma is a decimal comma then.
        Mend{"CommaRows",
             "# X Y Z\r\n1,0.5,0,0.25\r\n",
             "# X Y Z\r\n1 0.5 0 0.25\r\n",
             {"fields separated by commas@2x1"}},
        // Between spaces a comma is a decimal comma, aligned or not.
        Mend{"DecimalCommasBetweenSpaces",
             "# X Y Z\r\n1 1,5 0 0\r\n2  2,5  0  0\r\n",
             "# X Y Z\r\n1 1.5 0 0\r\n2 2.5 0 0\r\n",
             {"decimal commas made decimal points@2x2",
              "fields aligned with several spaces or blanks@3x1"}},
        Mend{"SpreadsheetsEmptyRow",
             "# A B M N;;;;\r\n1;1;2;3;4\r\n;;;;;;\r\n",
             "# A B M N\r\n1 1 2 3 4\r\n",
             {"section headers written exactly@1x1", "fields separated by semicolons@2x1",
              "empty spreadsheet rows removed@3x1"}},
        Mend{"Utf16WithItsMark",
             "\xFF\xFE#\0 \0A\0 \0B\0 \0M\0 \0N\0\r\0\n\0"s,
             "# A B M N\r\n",
             {"UTF-16 text made 8-bit text@1x1"}},
        // A row that no one separator makes whole stays as it is, for the check to name.
        Mend{"MissingValueStays", "# A B M N\r\n1;1;;3;4\r\n", "# A B M N\r\n1;1;;3;4\r\n", {}},
        Mend{"CommentsStay",
             "# made by hand; 2 lines\r\n# A B M N\r\n1 1 2 3 4\r\n",
             "# made by hand; 2 lines\r\n# A B M N\r\n1 1 2 3 4\r\n",
             {}}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace vemrak
