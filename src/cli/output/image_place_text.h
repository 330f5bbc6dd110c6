// Where a byte of a memory image lies, said in the user's terms: which file and which row.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/image_places.h"

namespace vemrak::cli {

// "the header", "directory entry 2", "file 2 (SOUTH.SWI), X Y Z row 3"; files count from 1,
// rows from 1 in the file's own order. `files` are the program files in image order.
std::string PlaceText(const ImagePlace& place, const std::vector<std::string>& files);

// The place of `offset` in `image`, the image built from `files`.
std::string PlaceInImage(std::span<const std::uint8_t> image, std::uint64_t offset,
                         const std::vector<std::string>& files);

}  // namespace vemrak::cli
