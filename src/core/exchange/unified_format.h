// The unified data format of the field's open tools (BERT, pyGIMLi: .ohm, .shm, .dat, .data):
// a count of electrodes with their positions, then a count of data with their rows.
#pragma once

#include <string>

#include "core/exchange/survey_program.h"

namespace vemrak::exchange {

// Reads the electrodes and the A B M N of every data row; every other column, and a topography
// block after the data, are ignored. Errors are located at their file and line.
SurveyProgram ReadUnifiedFormat(const std::string& path);

// As the format's writers write it: the electrode count, "# x y z" and the positions, the data
// count, "# a b m n" and the rows, then a last line "0" (no topography).
std::string UnifiedFormatText(const SurveyProgram& program);

}  // namespace vemrak::exchange
