// Pieces the exchange formats share: lines without their comments, fields, numbers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vemrak::exchange {

// Blank-separated words (spaces, tabs), or the fields between any of `separators`, trimmed.
std::vector<std::string_view> Words(std::string_view line);
std::vector<std::string_view> Split(std::string_view line, std::string_view separators);
std::string_view Trimmed(std::string_view text);
std::string Lowered(std::string_view text);

// A decimal number ("12", "-3.5", "1e3"), in any locale, that a single-precision coordinate can
// hold; nothing for anything else (infinities and NaN included).
std::optional<double> NumberIn(std::string_view text);
// A whole number; nothing for anything else.
std::optional<std::int64_t> IntegerIn(std::string_view text);

}  // namespace vemrak::exchange
