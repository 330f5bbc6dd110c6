#include "core/image/row_counts.h"

#include <array>

#include "core/image/section_scan.h"
#include "platform/rtl/text_lines.h"

namespace vemrak {
namespace {

LineSource LinesOf(rtl::TextFileReader& reader) {
  return [&reader](std::string_view& line) { return reader.Next(line); };
}

}  // namespace

RowCounts CountProgramRows(const std::string& path) {
  rtl::TextFileReader reader(path);
  RowCounts counts;
  constexpr std::array<std::string_view, 2> kHeaders{kAbmnHeader, kXyzHeader};
  WalkSections(LinesOf(reader), kHeaders, [&counts](std::size_t header, std::string_view) {
    ++(header == 0 ? counts.abmn : counts.xyz);
  });
  return counts;
}

std::int64_t CountAbmnRows(const std::string& path) {
  rtl::TextFileReader reader(path);
  std::int64_t count = 0;
  WalkSections(LinesOf(reader), std::span(&kAbmnHeader, 1),
               [&count](std::size_t, std::string_view) { ++count; });
  return count;
}

std::int64_t CountXyzRows(const std::string& path) {
  rtl::TextFileReader reader(path);
  std::int64_t count = 0;
  WalkSections(LinesOf(reader), std::span(&kXyzHeader, 1),
               [&count](std::size_t, std::string_view) { ++count; });
  return count;
}

}  // namespace vemrak
