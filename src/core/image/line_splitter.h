// Splitting one line of a program file into fields.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace vemrak {

// The characters at which a line is split. Only 0x01 to 0x7F can be members; others are ignored.
class SeparatorSet {
 public:
  constexpr SeparatorSet(std::initializer_list<char> members) {
    for (const char c : members) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= 0x01 && code <= 0x7F) members_[code] = true;
    }
  }
  constexpr bool Contains(char c) const {
    const auto code = static_cast<unsigned char>(c);
    return code < members_.size() && members_[code];
  }

 private:
  std::array<bool, 0x80> members_{};
};

// Program files separate fields by single spaces.
inline constexpr SeparatorSet kFieldSeparators{' '};

// The fields of one line, viewing into it: valid while the line's text lives.
class FieldList {
 public:
  int Count() const { return static_cast<int>(fields_.size()); }
  // Throws rtl::EStringListError "List index out of bounds (<index>)" for a missing field.
  std::string_view At(int index) const;
  void Clear() { fields_.clear(); }
  void Add(std::string_view field) { fields_.push_back(field); }

 private:
  std::vector<std::string_view> fields_;
};

// Replaces `fields` by the pieces of `line` between separators: n separators give n + 1 pieces,
// and an empty last piece is dropped, so an empty line has no fields. A line holds no line end.
void LineSplitter(std::string_view line, const SeparatorSet& separators, FieldList& fields);

}  // namespace vemrak
