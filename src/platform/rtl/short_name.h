// Short (8.3) file names on a file system that keeps none: a valid 8.3 name stands as it is, any
// other name gets a generated one with a "~N" tail that tells apart names alike in the folder.
#pragma once

#include <string>
#include <string_view>

namespace rtl {

// The text after the last "/" of a path.
std::string ExtractFileName(std::string_view path);

// A stem of 1 to 8 allowed characters and an optional extension of 1 to 3 after a single ".".
bool IsShortName(std::string_view name);

// The parts from which a generated short name is formed.
struct ShortNameBasis {
  std::string stem;       // spaces and "." dropped, upper case, disallowed bytes as "_"
  std::string extension;  // what followed the last "."; the same treatment, at most 3 bytes
  bool operator==(const ShortNameBasis&) const = default;
};
ShortNameBasis MakeShortNameBasis(std::string_view name);

// The stem's first bytes and "~<ordinal>" (8 bytes at most), then "." and the extension if any.
std::string GeneratedShortName(const ShortNameBasis& basis, int ordinal);

// Whether two generated names would start alike, so that the later one needs a higher ordinal.
bool ShortNamesCollide(const ShortNameBasis& a, const ShortNameBasis& b);

// The short name of an existing file, looking at the other names of its folder when one has to be
// generated; empty when it cannot be had.
std::string ShortFileName(const std::string& path);

}  // namespace rtl
