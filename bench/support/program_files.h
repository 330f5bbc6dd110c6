// Program files generated for the benchmarks: deterministic, and sized so that their memory image
// is as long as the instrument's memory allows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vemrak::bench {

enum class RowKind { kXyz, kAbmn };

struct ProgramFiles {
  std::vector<std::string> paths;
  RowKind kind = RowKind::kXyz;
  std::uint16_t pageSize = 0;
  std::uint64_t rows = 0;
  std::uint64_t textBytes = 0;
  std::uint64_t imageBytes = 0;

  // One line for the summary table: files, rows, text and the image they make.
  std::string Describe() const;
};

// Writes `fileCount` files of rows of one kind into `dir`. Their image at `pageSize` is exactly
// kMaxImageBytes long: each file's block ends in the last page that the directory gives it.
ProgramFiles WriteFullImageFiles(const std::filesystem::path& dir, RowKind kind,
                                 std::uint16_t pageSize, int fileCount = 4);

// The same files for every benchmark of a process that asks for the same kind and page size,
// written once into a folder that is removed when the process ends.
const ProgramFiles& FullImageFiles(RowKind kind, std::uint16_t pageSize);

// "1,048,576".
std::string Grouped(std::uint64_t value);

}  // namespace vemrak::bench
