// Where the blocks of the memory image go, and how long the image is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/image/row_counts.h"

namespace vemrak {

// What the instrument's memory and the load's buffers hold.
inline constexpr std::size_t kMaxImageBytes = 524288;
// What the 16-bit page numbers and counts of the directory and the page commands can address.
inline constexpr std::uint64_t kMaxImagePages = 65535;

// The first multiple of the page size that is greater than `position`.
std::uint64_t NextPageBoundary(std::uint64_t position, std::uint16_t pageSize);

// Head, name field and record counts, then 4 bytes per A B M N row and 13 per X Y Z row.
std::uint64_t BlockLength(const RowCounts& counts);

struct ImageLayout {
  std::vector<std::uint64_t> startPages;  // one per file, full width
  std::uint64_t length = 0;               // bytes, a whole number of pages
};

// Each block starts at the first page boundary strictly after what stands before it, and the
// image ends at the first boundary after the last block. Throws rtl::EDivByZero for page size 0.
ImageLayout PlanImage(std::uint16_t pageSize, std::span<const RowCounts> counts);

// Throws rtl::EImageLimit for an image longer than kMaxImageBytes or of more than kMaxImagePages
// pages, naming its size and the limit.
void CheckImageLimits(const ImageLayout& layout, std::uint16_t pageSize);

}  // namespace vemrak
