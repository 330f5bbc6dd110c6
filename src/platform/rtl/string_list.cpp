/*
 * Fills the list from a file through TextFileReader or from a text through NextLine, so both
 * follow the same line rules. Strings checks the index before reading an item.
 */
#include "platform/rtl/string_list.h"

#include "platform/rtl/errors.h"
#include "platform/rtl/text_lines.h"

namespace rtl {

void TStringList::LoadFromFile(const std::string& path) {
  TextFileReader reader(path);
  std::vector<std::string> lines;
  std::string_view line;
  // Lines are gathered in a separate vector first, so a read error leaves the previous list in
  // place.
  while (reader.Next(line))
    lines.emplace_back(line);
  items_ = std::move(lines);
}

void TStringList::SetText(std::string_view text) {
  items_.clear();
  std::size_t pos = 0;
  std::string_view line;
  while (NextLine(text, pos, line))
    items_.emplace_back(line);
}

const std::string& TStringList::Strings(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[static_cast<std::size_t>(index)];
}

}  // namespace rtl
