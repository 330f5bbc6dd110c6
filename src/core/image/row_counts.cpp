/*
 * Counts the rows that WalkFileSections reports under the "# A B M N" and "# X Y Z" headers, one
 * increment per row and no conversion. CountProgramRows gets both counts in one walk; the other
 * two functions each walk the file for one header.
 */
#include "core/image/row_counts.h"

#include <array>

#include "core/image/section_scan.h"

namespace vemrak {
namespace {

std::int64_t CountRows(const std::string& path, const std::string_view& header) {
  std::int64_t count = 0;
  WalkFileSections(path, std::span(&header, 1),
                   [&count](std::size_t, std::string_view) { ++count; });
  return count;
}

}  // namespace

RowCounts CountProgramRows(const std::string& path) {
  RowCounts counts;
  constexpr std::array<std::string_view, 2> kHeaders{kAbmnHeader, kXyzHeader};
  WalkFileSections(path, kHeaders, [&counts](std::size_t header, std::string_view) {
    // `header` indexes kHeaders, so 0 counts an A B M N row and 1 an X Y Z row.
    ++(header == 0 ? counts.abmn : counts.xyz);
  });
  return counts;
}

std::int64_t CountAbmnRows(const std::string& path) {
  return CountRows(path, kAbmnHeader);
}

std::int64_t CountXyzRows(const std::string& path) {
  return CountRows(path, kXyzHeader);
}

}  // namespace vemrak
