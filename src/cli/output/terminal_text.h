// Long sentences for a person at a terminal: broken at word boundaries to its width, where the
// terminal itself would break them in the middle of a word.
#pragma once

#include <string>
#include <string_view>

namespace vemrak::cli {

// `text` with each of its lines broken at spaces so that no line reaches column `columns`; a word
// longer than that (a long path) stands alone on its line. 0 columns leave the text as it is.
std::string WrapWords(std::string_view text, int columns);

// `text` wrapped to the width of the terminal behind `descriptor`; unchanged when it is no
// terminal, so that logs and scripts keep one line per message.
std::string ForTerminal(std::string_view text, int descriptor);

}  // namespace vemrak::cli
