// The text that "image show" prints for a memory image.
#pragma once

#include <string>

#include "core/image/image_reader.h"

namespace vemrak::cli {

// "YYYY-MM-DD hh:mm:ss" for a stored file date; "unknown" for 0 and 0, and the raw numbers for
// values that are no date.
std::string FormatFileDate(float wholeDays, float fraction);

// Header, directory and each block with its first and last records.
std::string FormatImageListing(const ImageContents& contents);

}  // namespace vemrak::cli
