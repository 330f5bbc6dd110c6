// A fixture of a machine's sys/, proc/, dev/ and lock folders under a temporary root, as the
// chip inspection reads them. Each entry is "PATH" with text, or "PATH -> TARGET" for a link.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/rtl/temp_folder.h"

namespace vemrak::libftdi::testing {

struct TreeEntry {
  std::string path;
  std::string text;  // file content, or the link target when `link` is set
  bool link = false;
};

inline TreeEntry File(std::string path, std::string text = {}) {
  return {std::move(path), std::move(text), false};
}

inline TreeEntry Link(std::string path, std::string target) {
  return {std::move(path), std::move(target), true};
}

class SystemTree {
 public:
  explicit SystemTree(const std::vector<TreeEntry>& entries) { Add(entries); }

  void Add(const std::vector<TreeEntry>& entries) const {
    for (const TreeEntry& entry : entries) {
      const std::filesystem::path path = folder_.Root() / entry.path;
      std::filesystem::create_directories(path.parent_path());
      if (entry.link)
        std::filesystem::create_symlink(entry.text, path);
      else
        std::ofstream(path) << entry.text;
    }
  }
  void Folder(const std::string& path) const {
    std::filesystem::create_directories(folder_.Root() / path);
  }

  std::filesystem::path Root() const { return folder_.Root(); }

 private:
  vemrak::testing::TempFolder folder_;
};

}  // namespace vemrak::libftdi::testing
