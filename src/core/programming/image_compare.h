// Comparing an image with what the instrument gave back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vemrak {

struct ImageDifference {
  bool differs = false;
  std::size_t firstOffset = 0;  // when `differs`: the first differing byte
  std::uint8_t expected = 0;    // the image's byte there
  std::uint8_t actual = 0;      // the byte read there
  std::size_t bytes = 0;        // differing bytes in all
  std::size_t pages = 0;        // pages holding at least one of them
};

// Compares the first `length` bytes of both, which must hold that many.
ImageDifference CompareImage(std::span<const std::uint8_t> expected,
                             std::span<const std::uint8_t> read, std::size_t length,
                             std::uint16_t pageSize);

}  // namespace vemrak
