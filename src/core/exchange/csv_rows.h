// A measurement program's rows in a CSV table (ResIPy's sequences, spreadsheets): a header that
// names a,b,m,n (or c1,c2,p1,p2) among any other columns, then one row per line.
#pragma once

#include <string>
#include <vector>

#include "core/survey/quadripole.h"

namespace vemrak::exchange {

// Fields are separated by commas, semicolons or tabs; names are not case-sensitive; blank lines
// are skipped. Errors are located at their file and line.
std::vector<survey::Quadripole> ReadCsvRows(const std::string& path);

}  // namespace vemrak::exchange
