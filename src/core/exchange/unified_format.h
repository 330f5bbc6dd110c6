// The unified data format of the field's open tools (BERT, pyGIMLi: .ohm, .shm, .dat, .data):
// a count of electrodes with their positions, then a count of data with their rows.
#pragma once

#include <string>

#include "core/exchange/survey_program.h"

namespace vemrak::exchange {

struct UnifiedReading {
  // Electrodes counted from 0 (-1 the remote electrode), as Python's arrays count, read as
  // counted from 1.
  int firstElectrode = 1;
  // The instrument's limits apply (electrodes 1 to 255): the program goes into a program file.
  bool forInstrument = true;
};

// Reads the electrodes (positions in the unit their token line gives: m, cm, mm or km) and every
// data row: its A B M N, and its other columns' values where every row gives them. A topography
// block after the data is ignored. Errors are located at their file and line.
SurveyProgram ReadUnifiedFormat(const std::string& path, const UnifiedReading& reading = {});

// As the format's writers write it: the electrode count, "# x y z" and the positions in metres
// (as many digits as they were read with), the data count, "# a b m n" with the program's other
// data columns and the rows, then a last line "0" (no topography). `comments` stand first, each
// a line "# ...".
std::string UnifiedFormatText(const SurveyProgram& program,
                              const std::vector<std::string>& comments = {});

}  // namespace vemrak::exchange
