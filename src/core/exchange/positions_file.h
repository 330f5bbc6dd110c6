// Electrode positions from a CSV file: a header naming the columns x,y,z (or x,z, Y then 0),
// then one electrode per line, in order from electrode 1.
#pragma once

#include <string>
#include <vector>

#include "core/survey/electrode_geometry.h"

namespace vemrak::exchange {

// Exactly `electrodes` positions from the file at `path` (as many as it gives for -1). Fields are
// separated by commas, semicolons or tabs, and the header's names are not case-sensitive; blank
// lines are skipped. Throws rtl::Exception located at the file and line (rtl::EFOpenError for a
// file that cannot be read), with what to do.
std::vector<survey::Position> ReadPositionsCsv(const std::string& path, int electrodes);

}  // namespace vemrak::exchange
