/*
 * Splits a line into fields at separator characters, keeping views into the line rather than
 * copies; FieldList holds the views and checks indexes when one is read.
 */
#include "core/image/line_splitter.h"

#include <string>

#include "platform/rtl/errors.h"

namespace vemrak {

std::string_view FieldList::At(int index) const {
  // Negative or too-large indexes throw rather than reading outside the vector.
  if (index < 0 || index >= Count())
    throw rtl::EStringListError("List index out of bounds (" + std::to_string(index) + ")");
  return fields_[static_cast<std::size_t>(index)];
}

void LineSplitter(std::string_view line, const SeparatorSet& separators, FieldList& fields) {
  fields.Clear();
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (!separators.Contains(line[i])) continue;
    // Adjacent separators give empty fields: "a  b" gives "a", "" and "b", and a leading separator
    // gives an empty first field.
    fields.Add(line.substr(start, i - start));
    start = i + 1;
  }
  if (start < line.size()) fields.Add(line.substr(start));
}

}  // namespace vemrak
