// Program file texts shared by the image tests.
#pragma once

#include <string>

namespace vemrak::testing {

// Two "# A B M N" rows and three "# X Y Z" rows, every line ended by CR LF.
inline constexpr char kExampleProgram[] =
    "survey line 1\r\n# A B M N\r\n1 1 2 3 4\r\n2 0 25 26 30\r\n# X Y Z\r\n1 0 0 0\r\n"
    "2 1.5 0 -0.25\r\n3 3 0 0.5\r\n#\r\n";

// A file with `abmnRows` rows "1 1 2 3 4" and `xyzRows` rows "7 1.5 0 -0.25".
inline std::string ProgramWithRows(int abmnRows, int xyzRows) {
  std::string text = "# A B M N\r\n";
  for (int i = 0; i < abmnRows; ++i)
    text += "1 1 2 3 4\r\n";
  text += "# X Y Z\r\n";
  for (int i = 0; i < xyzRows; ++i)
    text += "7 1.5 0 -0.25\r\n";
  return text;
}

}  // namespace vemrak::testing
