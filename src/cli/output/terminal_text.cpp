#include "cli/output/terminal_text.h"

#include "platform/terminal.h"

namespace vemrak::cli {
namespace {

// One line without its line end, broken at spaces.
void WrapLine(std::string_view line, std::size_t width, std::string& out) {
  std::size_t used = 0;
  bool lineStarted = false;
  std::size_t pos = 0;
  while (true) {
    const std::size_t space = line.find(' ', pos);
    const std::size_t end = space == std::string_view::npos ? line.size() : space;
    const std::string_view word = line.substr(pos, end - pos);
    if (lineStarted && used + 1 + word.size() > width) {
      out += '\n';
      used = 0;
      lineStarted = false;
    }
    if (lineStarted) {
      out += ' ';
      ++used;
    }
    out += word;
    used += word.size();
    lineStarted = true;
    if (end == line.size()) break;
    pos = end + 1;
  }
}

}  // namespace

std::string WrapWords(std::string_view text, int columns) {
  if (columns <= 1) return std::string(text);
  // The last column is left free: a line that fills it makes some terminals add an empty one.
  const auto width = static_cast<std::size_t>(columns - 1);
  std::string out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t newline = text.find('\n', pos);
    WrapLine(text.substr(
                 pos, newline == std::string_view::npos ? std::string_view::npos : newline - pos),
             width, out);
    if (newline == std::string_view::npos) break;
    out += '\n';
    pos = newline + 1;
  }
  return out;
}

std::string ForTerminal(std::string_view text, int descriptor) {
  return WrapWords(text, TerminalColumns(descriptor));
}

}  // namespace vemrak::cli
