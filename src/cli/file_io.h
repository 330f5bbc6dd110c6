// Whole-file reading and writing for the command-line tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemrak::cli {

// The file's first `limit` bytes (all of it when shorter). Throws rtl::EFOpenError when it cannot
// be opened and rtl::EReadError when it cannot be read.
std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t limit);

// Puts `bytes` at `path` all at once: they go into a new file beside it that then replaces it, so
// a failure leaves neither a partial file nor a damaged old one. Throws rtl::EFCreateError or
// rtl::EWriteError.
void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace vemrak::cli
