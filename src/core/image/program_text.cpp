#include "core/image/program_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

namespace vemrak {
namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string SingleText(double value) {
  const float stored = static_cast<float>(value);
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, stored);
  if (error != std::errc()) return "0";
  const std::string shortest(text, end);
  // Where the fewest digits lie further from the single than a reader would accept (a
  // coordinate of 500000.125 m written 500000.12), the single's own value is written.
  if (SingleMoveText("", shortest, std::strtold(shortest.c_str(), nullptr)).empty())
    return shortest;
  const auto [exactEnd, exactError] =
      std::to_chars(text, text + sizeof text, static_cast<double>(stored));
  return exactError == std::errc() ? std::string(text, exactEnd) : shortest;
}

std::string CommentSafe(std::string_view text) {
  std::string safe;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      safe += c;
      continue;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    safe += {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 15]};
  }
  return safe;
}

std::string SingleMoveText(std::string_view name, std::string_view text, long double written) {
  // More than this share of itself, or more than this many metres (1 mm), is worth telling.
  constexpr long double kSingleTolerance = 1e-6L;
  constexpr long double kSingleMillimetre = 0.001L;
  const float stored = static_cast<float>(written);
  const long double away = std::fabs(static_cast<long double>(stored) - written);
  if (away <= kSingleMillimetre && away <= kSingleTolerance * std::fabs(written)) return {};
  // The stored value in every digit it has; how far, in as many as a reader needs.
  const auto number = [](long double value, int digits) {
    std::ostringstream out;
    out.precision(digits);
    out << static_cast<double>(value);
    return out.str();
  };
  return std::string(name) + " " + std::string(text) + " is stored as " + number(stored, 12) +
         ", " +
         (away > kSingleMillimetre ? number(away, 4) + " away, more than 1 mm"
                                   : "more than one part in a million away");
}

std::string ProgramText(const std::vector<std::string>& comments,
                        const std::vector<survey::Quadripole>& rows,
                        const std::vector<ProgramPoint>& points) {
  std::string text;
  for (const std::string& comment : comments)
    text += "# " + CommentSafe(comment) + kLineEnd;
  if (!rows.empty()) {
    text += std::string("# A B M N") + kLineEnd;
    int label = 0;
    for (const survey::Quadripole& row : rows)
      text += std::to_string(++label) + " " + std::to_string(row.a) + " " + std::to_string(row.b) +
              " " + std::to_string(row.m) + " " + std::to_string(row.n) + kLineEnd;
    text += std::string("#") + kLineEnd;
  }
  if (!points.empty()) {
    text += std::string("# X Y Z") + kLineEnd;
    for (const ProgramPoint& point : points)
      text += std::to_string(point.number) + " " + SingleText(point.position.x) + " " +
              SingleText(point.position.y) + " " + SingleText(point.position.z) + kLineEnd;
    text += std::string("#") + kLineEnd;
  }
  return text;
}

}  // namespace vemrak
