// The text that "image show" prints for a memory image.
#pragma once

#include <string>

#include "core/image/image_place_text.h"
#include "core/image/image_reader.h"

namespace vemrak::cli {

// Header, directory and each block with its first and last records.
std::string FormatImageListing(const ImageContents& contents);

}  // namespace vemrak::cli
