// Lines that look like a section header but are none, so that the rows under them are ignored.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vemrak {

// The header that `line` was almost certainly meant to be, or nothing. A line resembles a header
// when it starts with "#" (blanks before it allowed) and its words after the "#", joined and in
// upper case, either begin with the header's letters word for word ("# x y z", "#A B M N ",
// "# X\tY Z", "# XYZ (m)", "# X,Y,Z": punctuation between letters counts as a blank) or lack
// just one of them ("# A B M"). The header itself resembles nothing.
std::optional<std::string_view> ResembledHeader(std::string_view line);

// Whether `c` separates words of a line to the eye: space, tab, vertical tab, form feed.
bool IsBlank(char c);

// The words of `line` between runs of blanks, viewing into it.
std::vector<std::string_view> BlankWords(std::string_view line);

}  // namespace vemrak
