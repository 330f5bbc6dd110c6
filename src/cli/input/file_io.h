// Reading files whole, or their first bytes, for the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vemrak::cli {

// The file's first `limit` bytes (all of it when shorter). Throws rtl::EFOpenError when it cannot
// be opened and rtl::EReadError when it cannot be read.
std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t limit);

}  // namespace vemrak::cli
