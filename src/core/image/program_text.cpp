#include "core/image/program_text.h"

#include <charconv>
#include <system_error>

namespace vemrak {
namespace {

constexpr char kLineEnd[] = "\r\n";

}  // namespace

std::string SingleText(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, static_cast<float>(value));
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

std::string ProgramText(const std::vector<std::string>& comments,
                        const std::vector<survey::Quadripole>& rows,
                        const std::vector<ProgramPoint>& points) {
  std::string text;
  for (const std::string& comment : comments)
    text += "# " + comment + kLineEnd;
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
