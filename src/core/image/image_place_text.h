// What a memory image holds, said in the user's terms: where a byte lies (which file and which
// row), electrodes as the file writes them, and the stored dates.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/image_places.h"

namespace vemrak {

// "the header", "directory entry 2", "file 2 (SOUTH.SWI), X Y Z row 3, Y"; files count from 1,
// rows from 1 in the file's own order. `files` are the program files in image order.
std::string PlaceText(const ImagePlace& place, const std::vector<std::string>& files);

// Where a byte lies, and whether it is an electrode of an A B M N row, which reads as the number
// the file writes rather than as the stored byte.
struct BytePlace {
  std::string text;
  bool electrode = false;
};

// The place of `offset` in `image`, the image built from `files`.
BytePlace PlaceInImage(std::span<const std::uint8_t> image, std::uint64_t offset,
                       const std::vector<std::string>& files);

// A byte as two upper-case hexadecimal digits: "0A".
std::string HexByte(std::uint8_t byte);

// "1 4 2 3 [18 15 17 16]": the electrodes as the file writes them, the stored bytes after them.
std::string ElectrodesText(std::span<const std::uint8_t> bytes);

// "4 (byte 0x15)" for an electrode's byte, "0x15" for any other.
std::string StoredByteText(std::uint8_t byte, bool electrode);

// "YYYY-MM-DD hh:mm:ss" for a stored file date; "unknown" for 0 and 0, and the raw numbers for
// values that are no date.
std::string FormatFileDate(float wholeDays, float fraction);

}  // namespace vemrak
