// Counting the rows of a program file's sections, without converting any of them.
#pragma once

#include <cstdint>
#include <string>

namespace vemrak {

struct RowCounts {
  std::int64_t abmn = 0;
  std::int64_t xyz = 0;
  bool operator==(const RowCounts&) const = default;
};

// Both counts from one reading of the file. Throws rtl::EFOpenError for a file that cannot be
// opened and rtl::EStringListError for an empty line within a section.
RowCounts CountProgramRows(const std::string& path);

// The rows of all "# A B M N" sections, and of all "# X Y Z" sections; errors as above.
std::int64_t CountAbmnRows(const std::string& path);
std::int64_t CountXyzRows(const std::string& path);

}  // namespace vemrak
