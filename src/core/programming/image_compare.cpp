#include "core/programming/image_compare.h"

#include <algorithm>
#include <cstring>

namespace vemrak {

ImageDifference CompareImage(std::span<const std::uint8_t> expected,
                             std::span<const std::uint8_t> read, std::size_t length,
                             std::uint16_t pageSize) {
  ImageDifference difference;
  // memcmp runs many bytes a step where a byte loop runs one: a good read-back, the usual case,
  // costs a tenth of the time. Only a difference is then looked at byte by byte.
  if (length == 0 || std::memcmp(expected.data(), read.data(), length) == 0) return difference;
  std::size_t lastPage = SIZE_MAX;
  for (std::size_t i = 0; i < length; ++i) {
    if (expected[i] == read[i]) continue;
    if (!difference.differs) {
      difference.differs = true;
      difference.firstOffset = i;
      difference.expected = expected[i];
      difference.actual = read[i];
    }
    ++difference.bytes;
    const std::size_t page = pageSize == 0 ? 0 : i / pageSize;
    if (page != lastPage) ++difference.pages;
    lastPage = page;
  }
  return difference;
}

}  // namespace vemrak
