// Mending a program file as spreadsheets and editors save it, where a program can mend it
// without guessing: UTF-16 text, a byte-order mark, line ends, section headers in lower case or
// with punctuation, fields separated by tabs, semicolons, commas or several spaces, and decimal
// commas in "# X Y Z" rows. What it cannot mend is left as it stands, for the check to name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vemrak {

// One kind of change, with how many lines it touched and the first of them (counted from 1).
struct ProgramMend {
  std::string what;
  std::int64_t lines = 0;
  std::int64_t firstLine = 0;
};

struct MendedProgram {
  std::string text;  // CR LF line ends, as the tool writes program files
  std::vector<ProgramMend> mends;
};

MendedProgram MendProgramText(std::string_view bytes);

// Text of two bytes a character (UTF-16, as editors save "Unicode"): ASCII with a NUL beside
// every character of its start, after a byte-order mark or without one. A byte-order mark alone
// is not enough: 8-bit text may start with those bytes.
bool IsUtf16Text(std::string_view bytes);

}  // namespace vemrak
