#include "core/image/section_scan.h"

#include <optional>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

// Whether the line ends a section: its field 0 is exactly "#". Only field 0 is looked at, so the
// line is not split.
bool EndsSection(std::string_view line) {
  if (line.empty()) throw rtl::EStringListError("List index out of bounds (0)");
  return line[0] == '#' && (line.size() == 1 || kFieldSeparators.Contains(line[1]));
}

std::optional<std::size_t> HeaderIndex(std::string_view line,
                                       std::span<const std::string_view> headers) {
  for (std::size_t i = 0; i < headers.size(); ++i)
    if (line == headers[i]) return i;
  return std::nullopt;
}

}  // namespace

void WalkSections(const LineSource& lines, std::span<const std::string_view> headers,
                  const RowVisit& visit) {
  std::optional<std::size_t> open;
  std::string_view line;
  while (lines(line)) {
    if (const std::optional<std::size_t> opened = HeaderIndex(line, headers)) {
      open = opened;
    } else if (open && EndsSection(line)) {
      open.reset();
    } else if (open) {
      visit(*open, line);
    }
  }
}

void SectionScan(const LineSource& lines, std::string_view header, const RowStep& step) {
  FieldList fields;
  WalkSections(lines, std::span(&header, 1), [&](std::size_t, std::string_view row) {
    LineSplitter(row, kFieldSeparators, fields);
    step(fields);
  });
}

}  // namespace vemrak
