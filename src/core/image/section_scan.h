// Finding the sections of a program file and walking their rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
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

// Whether a line that is not empty ends a section: its field 0 is exactly "#".
bool EndsSection(std::string_view line);

// What one line is to the walk over sections.
enum class LineRole {
  kHeader,    // exactly one of the headers: opens its section (and ends the one before)
  kEnd,       // field 0 is exactly "#": ends the open section
  kRow,       // a row of the open section
  kEmptyRow,  // an empty line within a section, which has no field 0
  kOutside,   // a line outside every section
};

// Follows the sections line by line. A section runs up to the next line whose field 0 is exactly
// "#" (which every header is) or to the end of the text.
class SectionTracker {
 public:
  explicit SectionTracker(std::span<const std::string_view> headers) : headers_(headers) {}

  // The role of the next line; afterwards OpenSection() is the section that the line is in or
  // opens. An empty row leaves the section open.
  LineRole Take(std::string_view line);
  std::optional<std::size_t> OpenSection() const { return open_; }

 private:
  std::span<const std::string_view> headers_;
  std::optional<std::size_t> open_;
};

// Visits every row of every section whose header line is exactly one of `headers`. An empty line
// within a section throws rtl::EStringListError "List index out of bounds (0)". An error of the
// reader (rtl::EStringListError or rtl::EConvertError) that leaves the walk, from `visit` or from
// the walk itself, carries the number of its line, counted from 1.
void WalkSections(const LineSource& lines, std::span<const std::string_view> headers,
                  const RowVisit& visit);

// Runs `step` on the fields of every row of every section with `header`, in file order.
void SectionScan(const LineSource& lines, std::string_view header, const RowStep& step);

// WalkSections and SectionScan over the lines of the file at `path`, read once from its start;
// reader errors also carry the path. Throws rtl::EFOpenError when the file cannot be opened.
void WalkFileSections(const std::string& path, std::span<const std::string_view> headers,
                      const RowVisit& visit);
void SectionScanFile(const std::string& path, std::string_view header, const RowStep& step);

}  // namespace vemrak
