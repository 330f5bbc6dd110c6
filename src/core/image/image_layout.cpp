/*
 * Works out where each program file's block goes in a memory image and how long the image is, then
 * checks that length against the memory and page limits. PlanImage places the blocks in whole
 * pages after the header and directory, using BlockLength for each block's size and
 * NextPageBoundary for the first page. CheckImageLimits is a separate step, applied to a layout
 * that PlanImage has already planned.
 */
#include "core/image/image_layout.h"

#include <string>

#include "core/image/image_format.h"
#include "platform/rtl/errors.h"

namespace vemrak {

std::uint64_t NextPageBoundary(std::uint64_t position, std::uint16_t pageSize) {
  if (pageSize == 0) throw rtl::EDivByZero();
  // Rounds strictly upward: a position of 512 with 256-byte pages gives 768, not 512, and a
  // position of 0 gives one whole page.
  return (position / pageSize + 1) * pageSize;
}

std::uint64_t BlockLength(const RowCounts& counts) {
  return kBlockFixedBytes + kAbmnRecordBytes * static_cast<std::uint64_t>(counts.abmn) +
         kXyzRecordBytes * static_cast<std::uint64_t>(counts.xyz);
}

ImageLayout PlanImage(std::uint16_t pageSize, std::span<const RowCounts> counts) {
  ImageLayout layout;
  const std::uint64_t directoryEnd = kImageHeaderBytes + kFileEntryBytes * counts.size();
  // The first block's page is the first boundary strictly after the directory, so the directory's
  // page is never shared with a block.
  std::uint64_t nextPage = NextPageBoundary(directoryEnd, pageSize) / pageSize;
  layout.startPages.reserve(counts.size());
  for (const RowCounts& fileCounts : counts) {
    layout.startPages.push_back(nextPage);
    // Each block takes its length divided by the page size, plus one page. A 512-byte block on
    // 256-byte pages takes 3 pages, so the next block starts strictly after this one ends.
    // ReadMemoryImage and ReadImageHeads step by the same rule, so the planner and the reader must
    // change together.
    nextPage += BlockLength(fileCounts) / pageSize + 1;
  }
  layout.length = nextPage * pageSize;
  return layout;
}

void CheckImageLimits(const ImageLayout& layout, std::uint16_t pageSize) {
  if (layout.length > kMaxImageBytes) {
    throw rtl::EImageLimit("The memory image needs " + std::to_string(layout.length) +
                           " bytes, more than the limit of " + std::to_string(kMaxImageBytes) +
                           " bytes");
  }
  // The division is exact because PlanImage makes the length a whole number of pages.
  const std::uint64_t pages = layout.length / pageSize;
  if (pages > kMaxImagePages) {
    throw rtl::EImageLimit("The memory image needs " + std::to_string(pages) + " pages of " +
                           std::to_string(pageSize) + " bytes, more than the limit of " +
                           std::to_string(kMaxImagePages) + " pages");
  }
}

}  // namespace vemrak
