// Finding the sections of a program file and walking their rows.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "core/image/line_splitter.h"

namespace vemrak {

inline constexpr std::string_view kAbmnHeader = "# A B M N";
inline constexpr std::string_view kXyzHeader = "# X Y Z";

// Hands out the next line of a text in order; false at its end.
using LineSource = std::function<bool(std::string_view& line)>;
// Takes the fields of one row of a section.
using RowStep = std::function<void(const FieldList& fields)>;
// Takes one row of a section, unsplit, with the index of its section's header.
using RowVisit = std::function<void(std::size_t headerIndex, std::string_view row)>;

// Visits every row of every section whose header line is exactly one of `headers`. A section runs
// up to the next line whose field 0 is exactly "#" (which every header is) or to the end of the
// text. An empty line within a section has no field 0 and throws rtl::EStringListError
// "List index out of bounds (0)".
void WalkSections(const LineSource& lines, std::span<const std::string_view> headers,
                  const RowVisit& visit);

// Runs `step` on the fields of every row of every section with `header`, in file order.
void SectionScan(const LineSource& lines, std::string_view header, const RowStep& step);

}  // namespace vemrak
