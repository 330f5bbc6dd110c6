/*
 * Small text helpers shared by the exchange readers: trimming lines and splitting them into views,
 * lowering case, and strict parsing of whole fields as numbers. The returned views point into the
 * caller's text, so that text must outlive them.
 */
#include "core/exchange/text_fields.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace vemrak::exchange {
namespace {

// CR, LF, VT and FF count as space too, so a line that ends in CR trims clean.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsSpace(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back()))
    text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    while (pos < line.size() && IsSpace(line[pos]))
      ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !IsSpace(line[pos]))
      ++pos;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  return words;
}

std::vector<std::string_view> Split(std::string_view line, std::string_view separators) {
  std::vector<std::string_view> fields;
  std::size_t start = 0;
  // The loop runs one step past the end so the last field is emitted. n separators always give n +
  // 1 fields, empty ones kept: "a,,b" gives a, an empty field and b, and an empty line gives one
  // empty field.
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && separators.find(line[i]) == std::string_view::npos) continue;
    fields.push_back(Trimmed(line.substr(start, i - start)));
    start = i + 1;
  }
  return fields;
}

std::string Lowered(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

std::optional<double> NumberIn(std::string_view text) {
  // from_chars does not take a leading '+', so it is dropped first.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0.0;
  // from_chars ignores the locale, so '.' is always the decimal point.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed: "12m" gives nothing rather than 12.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  // The negated <= also rejects NaN, since every comparison with NaN is false; infinities and
  // values such as 1e39, which exceed float's range, are refused too.
  if (!(std::fabs(value) <= std::numeric_limits<float>::max())) return std::nullopt;
  return value;
}

std::optional<std::int64_t> IntegerIn(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace vemrak::exchange
