// A list of text lines, as loaded from a file or set from a text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace rtl {

class TStringList {
 public:
  // Replaces the list by the file's lines. Throws EFOpenError "Cannot open file <path>".
  void LoadFromFile(const std::string& path);
  // Replaces the list by the lines of `text`.
  void SetText(std::string_view text);
  void Clear() { items_.clear(); }
  void Add(std::string_view item) { items_.emplace_back(item); }

  int Count() const { return static_cast<int>(items_.size()); }
  // Throws EStringListError "List index out of bounds (<index>)" outside 0 .. Count() - 1.
  const std::string& Strings(int index) const;

 private:
  std::vector<std::string> items_;
};

}  // namespace rtl
