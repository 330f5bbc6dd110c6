// Building the memory image that a load writes into the instrument: a header, a directory and
// one page-aligned block per program file, 0xFF everywhere else.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/image/image_layout.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak {

// The page size of a build that has no loader to ask.
inline constexpr std::uint16_t kOfflinePageSize = 256;

// Builds the image of `paths`, in their order, into `stream`. `getPageSize` is asked exactly once.
// All files are counted before any row is converted, and an image beyond the limits is refused
// then, so no record of it is converted. On return the stream's size is the image length and its
// position is 0. Throws rtl::EDivByZero for page size 0 before any file is read, rtl::EImageLimit
// for an image that does not fit, rtl::EReadError for a file that changed between its countings
// and the reader's errors for files and rows; the stream's content is then of no use.
void BuildMemoryImage(const std::function<std::uint16_t()>& getPageSize, rtl::TMemoryStream& stream,
                      const std::vector<std::string>& paths);

// The build without a device: page size kOfflinePageSize, the image copied into a work buffer of
// kMaxImageBytes and dropped. Only its errors are of use.
void BuildImageOnly(const std::vector<std::string>& paths);

}  // namespace vemrak
