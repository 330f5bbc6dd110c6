// A program file (.swi) read as a measurement program, and written from one.
#pragma once

#include <string>
#include <vector>

#include "core/exchange/survey_program.h"

namespace vemrak::exchange {

// The rows and the points of a program file that "check" finds no error in; the first error
// otherwise, at its line. The points become electrodes 1..E in number order; a number missing
// between them (or a point numbered 0 or twice) is an error at its line.
SurveyProgram ReadSwiProgram(const std::string& path);

// The program as a program file, with `comments` above its sections.
std::string SwiText(const SurveyProgram& program, const std::vector<std::string>& comments);

}  // namespace vemrak::exchange
