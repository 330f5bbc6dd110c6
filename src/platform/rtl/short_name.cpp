/*
 * Gives an existing file a DOS-style 8.3 name. ShortFileName returns a valid 8.3 name unchanged.
 * Otherwise MakeShortNameBasis normalizes the stem and extension, and EarlierCollisions counts the
 * folder's other long names that sort before this one and agree in the first six stem bytes and
 * the extension. GeneratedShortName then appends "~" and that count plus one, so the ordinal
 * depends on the folder's current contents and the byte order of its names.
 */
#include "platform/rtl/short_name.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

namespace rtl {
namespace {

constexpr std::size_t kMaxStem = 8;
constexpr std::size_t kMaxExtension = 3;
// Generated names that agree in this many stem bytes share one run of ordinals.
constexpr std::size_t kCollisionStem = 6;
constexpr std::string_view kAllowedPunctuation = "!#$%&'()-@^_`{}~";

bool IsAllowed(char c) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool digit = c >= '0' && c <= '9';
  return letter || digit || kAllowedPunctuation.find(c) != std::string_view::npos;
}

bool AllAllowed(std::string_view text) {
  for (const char c : text)
    if (!IsAllowed(c)) return false;
  return true;
}

// Drops the bytes in `dropped`, upper-cases letters and replaces disallowed bytes by "_".
std::string Normalize(std::string_view text, std::string_view dropped) {
  std::string result;
  result.reserve(text.size());
  for (char c : text) {
    if (dropped.find(c) != std::string_view::npos) continue;
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    result.push_back(IsAllowed(c) ? c : '_');
  }
  return result;
}

std::string_view Prefix(std::string_view text, std::size_t length) {
  return text.substr(0, std::min(length, text.size()));
}

// How many other names of the folder get a generated name that collides with `basis` and sort
// before `name`; nothing when the folder cannot be read.
std::optional<int> EarlierCollisions(const std::filesystem::path& folder, const std::string& name,
                                     const ShortNameBasis& basis) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) return std::nullopt;
  int count = 0;
  // increment with an error code replaces ++, so a failing read reports through `error` instead of
  // throwing.
  for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
    if (error) return std::nullopt;
    const std::string other = entries->path().filename().string();
    // Valid 8.3 names keep their own name and take no ordinal. Names at or after this one get
    // higher ordinals in their own calls, so only earlier long names count.
    if (other >= name || IsShortName(other)) continue;
    if (ShortNamesCollide(MakeShortNameBasis(other), basis)) ++count;
  }
  if (error) return std::nullopt;
  return count;
}

}  // namespace

std::string ExtractFileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool IsShortName(std::string_view name) {
  const std::size_t dot = name.find('.');
  // Without a dot, substr(0, npos) takes the whole name as the stem. A second dot lands in the
  // extension, which then fails AllAllowed.
  const std::string_view stem = name.substr(0, dot);
  if (stem.empty() || stem.size() > kMaxStem || !AllAllowed(stem)) return false;
  if (dot == std::string_view::npos) return true;
  const std::string_view extension = name.substr(dot + 1);
  return !extension.empty() && extension.size() <= kMaxExtension && AllAllowed(extension);
}

ShortNameBasis MakeShortNameBasis(std::string_view name) {
  // Unlike IsShortName, this splits at the last dot: "my.file.txt" gives stem "MYFILE" (dots
  // dropped) and extension "TXT".
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  std::string shortExtension = Normalize(extension, " ");
  shortExtension.resize(std::min(shortExtension.size(), kMaxExtension));
  return {Normalize(stem, " ."), std::move(shortExtension)};
}

std::string GeneratedShortName(const ShortNameBasis& basis, int ordinal) {
  const std::string tail = "~" + std::to_string(ordinal);
  // The tail takes its room first: ordinal 3 leaves 6 stem bytes ("PROGRA~3"), and ordinal 12
  // leaves 5. A tail of 8 or more bytes leaves no room for the stem.
  const std::size_t stemRoom = tail.size() < kMaxStem ? kMaxStem - tail.size() : 0;
  std::string name = std::string(Prefix(basis.stem, stemRoom)) + tail;
  if (!basis.extension.empty()) name += "." + basis.extension;
  return name;
}

bool ShortNamesCollide(const ShortNameBasis& a, const ShortNameBasis& b) {
  return Prefix(a.stem, kCollisionStem) == Prefix(b.stem, kCollisionStem) &&
         a.extension == b.extension;
}

std::string ShortFileName(const std::string& path) {
  const std::string name = ExtractFileName(path);
  std::error_code error;
  if (name.empty() || !std::filesystem::exists(path, error)) return {};
  if (IsShortName(name)) return name;
  const ShortNameBasis basis = MakeShortNameBasis(name);
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // A path without a folder is looked up in the current folder.
  const std::optional<int> earlier = EarlierCollisions(folder.empty() ? "." : folder, name, basis);
  if (!earlier) return {};
  return GeneratedShortName(basis, *earlier + 1);
}

}  // namespace rtl
