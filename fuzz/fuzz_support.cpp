/*
 * Gives the fuzz targets their shared helpers. WorkFolder creates one scratch folder on first
 * call, through a function-local static ScratchFolder, and the static's destructor removes it at
 * normal exit. WriteWholeFile overwrites a file in binary mode, and Fail aborts the run.
 */
#include "fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vemrak::fuzz {

void Fail(const std::string& what) {
  std::fprintf(stderr, "broken rule: %s\n", what.c_str());
  std::abort();
}

namespace {

// Made on first use; removed with its files when the process ends normally.
class ScratchFolder {
 public:
  ScratchFolder() {
    path_ = (std::filesystem::temp_directory_path() / "vemrak-fuzz-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer.
    if (::mkdtemp(path_.data()) == nullptr) Fail("no scratch folder in " + path_);
  }
  ~ScratchFolder() {
    // The error_code overload keeps the destructor from throwing during exit.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

const std::string& WorkFolder() {
  static const ScratchFolder folder;
  return folder.Path();
}

void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  // This one check also catches a failed open, because writing to an unopened stream sets failbit.
  if (!file) Fail("cannot write " + path);
}

}  // namespace vemrak::fuzz
