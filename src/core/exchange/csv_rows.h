// A measurement program's rows in a CSV table (ResIPy's sequences, spreadsheets): a header that
// names a,b,m,n (or c1,c2,p1,p2) among any other columns, then one row per line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/survey/quadripole.h"

namespace vemrak::exchange {

struct CsvRows {
  std::vector<survey::Quadripole> rows;
  std::vector<std::int64_t> lines;        // the line each row stands on
  std::vector<std::string> otherColumns;  // columns beside a b m n, as the header names them
};

// The table is read as csv_table.h says (one separator per file, from its header); names are not
// case-sensitive. With `firstElectrode` 0 the electrodes are counted from 0, as Python's arrays
// count, and read as counted from 1. Errors are located at their file and line.
CsvRows ReadCsvRows(const std::string& path, int firstElectrode = 1);

}  // namespace vemrak::exchange
