/*
 * Handles coordinates that single precision would shift, and the local origin that avoids the
 * shift. SingleMoves reports at most one warning per axis, counting later electrodes into that
 * first finding. OriginOf parses --origin, SubtractOrigin removes it at nanometre resolution, and
 * ApplyOrigin joins the two and records OriginComment for the written file. DoubleText writes
 * coordinates in the shortest round-trip form in plain notation for ordinary sizes.
 */
#include "core/exchange/local_origin.h"

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <system_error>

#include "core/exchange/text_fields.h"
#include "core/image/program_text.h"
#include "platform/rtl/errors.h"

namespace vemrak::exchange {

// SingleMoveText decides per coordinate; an empty text means no warning. Electrodes are numbered
// from 1 in messages, and the line is 0 where electrodeLines is shorter than electrodes.
std::vector<LocatedFinding> SingleMoves(const SurveyProgram& program) {
  static constexpr std::array<const char*, 3> kAxes{"x", "y", "z"};
  std::vector<LocatedFinding> found;
  // The first move of each axis is told, the others counted with it, as "check" tells a run.
  std::array<std::optional<std::size_t>, 3> firstOfAxis{};
  for (std::size_t k = 0; k < program.electrodes.size(); ++k) {
    const survey::Position& at = program.electrodes[k];
    const std::array<double, 3> values{at.x, at.y, at.z};
    for (std::size_t axis = 0; axis < values.size(); ++axis) {
      const std::string moved = SingleMoveText(kAxes[axis], DoubleText(values[axis]), values[axis]);
      if (moved.empty()) continue;
      Finding finding;
      finding.severity = Severity::kWarning;
      finding.code = "single-precision";
      finding.line = k < program.electrodeLines.size() ? program.electrodeLines[k] : 0;
      finding.message = "electrode " + std::to_string(k + 1) + ": " + moved;
      finding.advice =
          "Subtract a local origin with --origin auto (the first electrode) or --origin X,Y[,Z]; "
          "the written file records it.";
      if (const std::optional<std::size_t> first = firstOfAxis[axis]) {
        ++found[*first].finding.more;
        found[*first].finding.lastLine = finding.line;
        continue;
      }
      firstOfAxis[axis] = found.size();
      found.push_back({program.electrodesFile, finding});
    }
  }
  return found;
}

// "auto", in any case, takes the first electrode's whole position, z included. Otherwise the text
// is cut at every comma and each trimmed piece must be a number; z defaults to 0. "500000,
// 5412345.5" gives {500000, 5412345.5, 0}, while "500000" alone is one value and fails the count.
std::optional<survey::Position> OriginOf(const std::string& text,
                                         const std::vector<survey::Position>& electrodes,
                                         std::string& problem) {
  if (Lowered(text) == "auto") {
    if (electrodes.empty()) {
      problem = "auto takes the first electrode's position, and there are no positions";
      return std::nullopt;
    }
    return electrodes.front();
  }
  std::vector<double> values;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != ',') continue;
    const std::optional<double> value =
        NumberIn(Trimmed(std::string_view(text).substr(start, i - start)));
    if (!value) {
      problem = "'" + text + "' is no origin: write X,Y or X,Y,Z in metres, or auto";
      return std::nullopt;
    }
    values.push_back(*value);
    start = i + 1;
  }
  if (values.size() != 2 && values.size() != 3) {
    problem = "'" + text + "' is no origin: write X,Y or X,Y,Z in metres, or auto";
    return std::nullopt;
  }
  return survey::Position{values[0], values[1], values.size() == 3 ? values[2] : 0.0};
}

void SubtractOrigin(std::vector<survey::Position>& electrodes, const survey::Position& origin) {
  // The difference to the nanometre: binary arithmetic on 500002.425 - 500000.125 leaves noise
  // far below any survey's precision that would otherwise stand in the written digits.
  constexpr double kStepsPerMetre = 1e9;
  // Rounds the difference to whole nanometres: 500002.425 - 500000.125 comes out as exactly the
  // double nearest 2.3.
  const auto less = [](double value, double by) {
    return std::round((value - by) * kStepsPerMetre) / kStepsPerMetre;
  };
  for (survey::Position& at : electrodes)
    at = {less(at.x, origin.x), less(at.y, origin.y), less(at.z, origin.z)};
}

// The origin is found before anything is subtracted, so "auto" uses the first electrode's
// unshifted position, which then becomes 0,0,0. The throw comes before any change, leaving the
// electrodes untouched.
void ApplyOrigin(const std::string& option, std::vector<survey::Position>& electrodes,
                 std::vector<std::string>& comments) {
  if (option.empty()) return;
  std::string problem;
  const std::optional<survey::Position> origin = OriginOf(option, electrodes, problem);
  if (!origin) throw rtl::EConvertError("--origin: " + problem + ". Nothing was written");
  SubtractOrigin(electrodes, *origin);
  comments.push_back(OriginComment(*origin));
}

std::string OriginComment(const survey::Position& origin) {
  return "local origin " + DoubleText(origin.x) + " " + DoubleText(origin.y) + " " +
         DoubleText(origin.z) +
         " subtracted from the coordinates (add it back for map coordinates)";
}

// Fixed notation for zero and sizes from 1e-4 up to 1e15, general outside that. Without a
// precision, to_chars gives the shortest text that reads back the same: 500000 is written
// "500000", not "5e+05", and 1e-5 is written "1e-05".
std::string DoubleText(double value) {
  // Positions read as people write them (500000, not 5e+05); the exponent only far off.
  constexpr double kFixedFrom = 1e-4;
  constexpr double kFixedBelow = 1e15;
  const double size = std::fabs(value);
  const std::chars_format format = size == 0.0 || (size >= kFixedFrom && size < kFixedBelow)
                                       ? std::chars_format::fixed
                                       : std::chars_format::general;
  char text[64];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value, format);
  return error == std::errc() ? std::string(text, end) : std::string("0");
}

}  // namespace vemrak::exchange
