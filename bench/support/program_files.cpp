/*
 * Generates survey program files whose memory image fills the instrument's memory.
 * WriteFullImageFiles first works out how many pages each file's block may take, then sizes each
 * file's rows to fit them. FileText writes each file's rows from a random generator seeded per
 * file, using AppendXyzRow or AppendAbmnRow. FullImageFiles keeps one set of files per kind and
 * page size in a scratch folder for the process, and Grouped and Describe format the figures for
 * benchmark labels.
 */
#include "support/program_files.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <utility>

#include "core/image/image_layout.h"

namespace vemrak::bench {
namespace {

// Byte costs that the sizing below relies on: the header and one entry per file decide the front
// pages, and a fixed part plus one record per row make each file's block.
constexpr std::uint64_t kHeaderBytes = 10;
constexpr std::uint64_t kEntryBytes = 4;
constexpr std::uint64_t kBlockFixedBytes = 34;
constexpr std::uint64_t kAbmnRecordBytes = 4;
constexpr std::uint64_t kXyzRecordBytes = 13;
// Fixed, so that every run and every machine sees the same files.
constexpr std::uint32_t kSeed = 20240611;

std::uint64_t RecordBytes(RowKind kind) {
  return kind == RowKind::kXyz ? kXyzRecordBytes : kAbmnRecordBytes;
}

// Survey points with centimetre coordinates, as a total station gives them.
void AppendXyzRow(std::string& text, std::uint64_t row, std::minstd_rand& random) {
  // Coordinates run from 0.00 to 999.99, and z from -100.00 to 100.00.
  const auto x = static_cast<double>(random() % 100000) / 100.0;
  const auto y = static_cast<double>(random() % 100000) / 100.0;
  const auto z = (static_cast<double>(random() % 20001) - 10000.0) / 100.0;
  char line[96];
  // Point numbers cycle from 1 to 250, so long files repeat them.
  std::snprintf(line, sizeof line, "%u %.2f %.2f %.2f\r\n", static_cast<unsigned>(row % 250 + 1), x,
                y, z);
  text += line;
}

// Electrode numbers of a 96-electrode spread.
void AppendAbmnRow(std::string& text, std::uint64_t row, std::minstd_rand& random) {
  unsigned electrodes[4];
  for (unsigned& electrode : electrodes)
    electrode = static_cast<unsigned>(random() % 96 + 1);
  char line[96];
  std::snprintf(line, sizeof line, "%llu %u %u %u %u\r\n", static_cast<unsigned long long>(row + 1),
                electrodes[0], electrodes[1], electrodes[2], electrodes[3]);
  text += line;
}

std::string FileText(RowKind kind, std::uint64_t rows, int fileIndex) {
  // Seeding with the file index gives each file different rows, and the same rows on every call.
  std::minstd_rand random(kSeed + static_cast<std::uint32_t>(fileIndex));
  std::string text = "survey line " + std::to_string(fileIndex + 1) + "\r\n";
  text += kind == RowKind::kXyz ? "# X Y Z\r\n" : "# A B M N\r\n";
  for (std::uint64_t row = 0; row < rows; ++row) {
    if (kind == RowKind::kXyz) {
      AppendXyzRow(text, row, random);
    } else {
      AppendAbmnRow(text, row, random);
    }
  }
  text += "#\r\n";
  return text;
}

class ScratchFolder {
 public:
  // The process id in the name keeps concurrent benchmark processes out of each other's folders.
  ScratchFolder()
      : path_(std::filesystem::temp_directory_path() /
              ("vemrak_bench_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

std::string Grouped(std::uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it. For example,
    // 1048576 has 7 digits, so commas go before index 1 (6 digits after it) and index 4 (3 after),
    // giving "1,048,576".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string ProgramFiles::Describe() const {
  char megabytes[32];
  std::snprintf(megabytes, sizeof megabytes, "%.2f", static_cast<double>(textBytes) / 1e6);
  return std::to_string(paths.size()) + " files, " + Grouped(rows) +
         (kind == RowKind::kXyz ? " X Y Z" : " A B M N") + " rows, " + megabytes +
         " MB of text; image " + Grouped(imageBytes) + " B at page size " +
         std::to_string(pageSize);
}

ProgramFiles WriteFullImageFiles(const std::filesystem::path& dir, RowKind kind,
                                 std::uint16_t pageSize, int fileCount) {
  const std::uint64_t pages = kMaxImageBytes / pageSize;
  const std::uint64_t files = static_cast<std::uint64_t>(fileCount);
  // For example, with 4 files at page size 256, the front needs 10 + 16 = 26 bytes, so 26 / 256 +
  // 1 = 1 page.
  const std::uint64_t frontPages = (kHeaderBytes + kEntryBytes * files) / pageSize + 1;
  // Every file needs at least one page of its own for its block.
  if (pages < frontPages + files) throw std::invalid_argument("page size too large for the files");
  const std::uint64_t blockPages = pages - frontPages;

  ProgramFiles result;
  result.kind = kind;
  result.pageSize = pageSize;
  for (int i = 0; i < fileCount; ++i) {
    const std::uint64_t index = static_cast<std::uint64_t>(i);
    // Spreads the remainder over the first files. For example, 10 block pages over 4 files gives
    // 3, 3, 2 and 2.
    const std::uint64_t own = blockPages / files + (index < blockPages % files ? 1 : 0);
    // The longest block that still ends within its own pages: the next block starts on the page
    // after the one holding the block's last byte.
    const std::uint64_t rows = (own * pageSize - 1 - kBlockFixedBytes) / RecordBytes(kind);
    const std::string text = FileText(kind, rows, i);
    const std::filesystem::path path =
        dir / ("LINE" + std::to_string(i + 1) + (kind == RowKind::kXyz ? "XYZ" : "ABM") + ".swi");
    std::ofstream(path, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    result.paths.push_back(path.string());
    result.rows += rows;
    result.textBytes += text.size();
  }
  // Counts whole pages only, so any part of kMaxImageBytes that does not fill a page is left out.
  result.imageBytes = pages * pageSize;
  return result;
}

const ProgramFiles& FullImageFiles(RowKind kind, std::uint16_t pageSize) {
  static ScratchFolder folder;
  static std::map<std::pair<RowKind, std::uint16_t>, ProgramFiles> written;
  const auto key = std::make_pair(kind, pageSize);
  auto found = written.find(key);
  if (found == written.end()) {
    const std::filesystem::path dir =
        folder.Path() / ((kind == RowKind::kXyz ? "xyz_" : "abmn_") + std::to_string(pageSize));
    std::filesystem::create_directories(dir);
    // The entry is added only after the files are written, so a throw leaves nothing cached for
    // that key.
    found = written.emplace(key, WriteFullImageFiles(dir, kind, pageSize)).first;
  }
  return found->second;
}

}  // namespace vemrak::bench
