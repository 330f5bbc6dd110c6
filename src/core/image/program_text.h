// Writing a program file: the "# A B M N" rows, numbered from 1, and the "# X Y Z" points, each
// section ended by a line "#", below comment lines that say where the file came from.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/survey/electrode_geometry.h"
#include "core/survey/quadripole.h"

namespace vemrak {

// One point of the "# X Y Z" section: its number and position.
struct ProgramPoint {
  int number = 0;
  survey::Position position;
};

// `text` as it may stand in a comment line: control characters (a newline would end the comment
// and start a line of the file's own) as \xNN.
std::string CommentSafe(std::string_view text);

// A coordinate as the single the instrument stores, in the fewest digits that read back as it.
std::string SingleText(double value);

// What storing `written` (the coordinate `name`, as the file writes it: `text`) as a single does
// to it, when that is worth telling: "x 5412345.678 is stored as 5412345.5, 0.178 away, more
// than 1 mm" (more than 1 mm, or more than one part in a million); empty otherwise.
std::string SingleMoveText(std::string_view name, std::string_view text, long double written);

// The text with CR LF line ends. Each coordinate is written as the single the instrument will
// store, in the fewest digits that read back as that single, so that reading the file again
// gives exactly these positions. `comments` become lines "# ..." above the sections (CommentSafe);
// a section without rows is left out.
std::string ProgramText(const std::vector<std::string>& comments,
                        const std::vector<survey::Quadripole>& rows,
                        const std::vector<ProgramPoint>& points);

}  // namespace vemrak
