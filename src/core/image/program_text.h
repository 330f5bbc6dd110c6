// Writing a program file: the "# A B M N" rows, numbered from 1, and the "# X Y Z" points, each
// section ended by a line "#", below comment lines that say where the file came from.
#pragma once

#include <string>
#include <vector>

#include "core/survey/electrode_geometry.h"
#include "core/survey/quadripole.h"

namespace vemrak {

// One point of the "# X Y Z" section: its number and position.
struct ProgramPoint {
  int number = 0;
  survey::Position position;
};

// A coordinate as the single the instrument stores, in the fewest digits that read back as it.
std::string SingleText(double value);

// The text with CR LF line ends. Each coordinate is written as the single the instrument will
// store, in the fewest digits that read back as that single, so that reading the file again
// gives exactly these positions. `comments` become lines "# ..." above the sections; a section
// without rows is left out.
std::string ProgramText(const std::vector<std::string>& comments,
                        const std::vector<survey::Quadripole>& rows,
                        const std::vector<ProgramPoint>& points);

}  // namespace vemrak
