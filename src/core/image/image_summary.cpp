/*
 * Reports the image that files with the given row counts would make, without building its bytes.
 * It uses PlanImage for the start pages and length and BlockLength for each block's size. A breach
 * of the limits is stored as text rather than thrown.
 */
#include "core/image/image_summary.h"

#include "core/image/image_layout.h"
#include "platform/rtl/errors.h"

namespace vemrak {

ImageSummary SummarizeImage(std::span<const RowCounts> counts, std::uint16_t pageSize) {
  const ImageLayout layout = PlanImage(pageSize, counts);
  ImageSummary summary;
  summary.pageSize = pageSize;
  summary.startPages = layout.startPages;
  for (const RowCounts& fileCounts : counts)
    summary.blockBytes.push_back(BlockLength(fileCounts));
  summary.bytes = layout.length;
  // A page size of 0 never reaches this division, because PlanImage throws first.
  summary.pages = layout.length / pageSize;
  summary.shareOfMemory = static_cast<double>(layout.length) / static_cast<double>(kMaxImageBytes);
  // The limit error is caught, so the caller still gets all the sizes of an image that does not
  // fit.
  try {
    CheckImageLimits(layout, pageSize);
  } catch (const rtl::EImageLimit& error) {
    summary.limitProblem = error.Message();
  }
  return summary;
}

}  // namespace vemrak
