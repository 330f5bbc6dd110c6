// A program's coordinates as the instrument stores them, in single precision (about 7
// significant digits): where that moves a coordinate, told at the input's own line before
// anything is rounded, and the remedy field crews take, a local origin subtracted.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/exchange/survey_program.h"
#include "core/image/program_check.h"

namespace vemrak::exchange {

// A finding on the program, at the line of the file it was read from.
struct LocatedFinding {
  std::string file;
  Finding finding;
};

// Each coordinate that storing it as a single moves by more than 1 mm (or one part in a
// million): warning[single-precision], with how far.
std::vector<LocatedFinding> SingleMoves(const SurveyProgram& program);

// --origin: "X,Y" or "X,Y,Z" in metres, or "auto" (the first electrode's position, which needs
// positions); nothing and `problem` set for anything else.
std::optional<survey::Position> OriginOf(const std::string& text,
                                         const std::vector<survey::Position>& electrodes,
                                         std::string& problem);

// Every electrode's position less `origin`.
void SubtractOrigin(std::vector<survey::Position>& electrodes, const survey::Position& origin);

// --origin as a command takes it: nothing for an empty `option`; else the origin it names
// subtracted from `electrodes` and its OriginComment added to `comments`. Throws
// rtl::EConvertError, saying what --origin takes, for anything else.
void ApplyOrigin(const std::string& option, std::vector<survey::Position>& electrodes,
                 std::vector<std::string>& comments);

// The comment a written file keeps of it: "local origin 500000 5412345.678 0 subtracted from the
// coordinates (add it back for map coordinates)".
std::string OriginComment(const survey::Position& origin);

// A coordinate in the fewest digits that read back as the same double.
std::string DoubleText(double value);

}  // namespace vemrak::exchange
