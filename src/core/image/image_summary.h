// What the memory image of a set of program files would be: where each block starts, how long it
// is and how much of the instrument's memory the whole takes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/row_counts.h"

namespace vemrak {

struct ImageSummary {
  std::uint16_t pageSize = 0;
  std::vector<std::uint64_t> startPages;  // one per file
  std::vector<std::uint64_t> blockBytes;  // one per file
  std::uint64_t bytes = 0;
  std::uint64_t pages = 0;
  double shareOfMemory = 0.0;  // of kMaxImageBytes, 1.0 when full
  std::string limitProblem;    // why the image does not fit; empty when it does
};

// The image of files with these row counts, in this order. Throws rtl::EDivByZero for page size 0.
ImageSummary SummarizeImage(std::span<const RowCounts> counts, std::uint16_t pageSize);

}  // namespace vemrak
