// Electrode positions from a table (CSV, a spreadsheet's export, ResIPy's electrode table): a
// header naming the columns, then one electrode per line. Columns are found by name in any order
// (case aside, a unit in brackets or after "/" applied): x, and y and z where given (0 where
// not); label or electrode, which gives each point its number (without it, the lines count from
// electrode 1); remote (true for ResIPy's remote electrode, which has no point: rows that name
// its label mean electrode 0). Other columns are named once in a note and ignored.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/survey/electrode_geometry.h"

namespace vemrak::exchange {

struct PositionsTable {
  std::vector<survey::Position> electrodes;  // electrode k at [k - 1]
  std::vector<std::int64_t> lines;           // the line each electrode's position stands on
  std::vector<std::int64_t> remoteLabels;    // labels that stand for the remote electrode
  std::int64_t headerLine = 0;
  std::vector<std::string> notes;  // what was read other than asked, once each
};

// Throws rtl::Exception located at the file and line (rtl::EFOpenError for a file that cannot be
// read), with what to do.
PositionsTable ReadPositionsTable(const std::string& path);

// The positions of `table` (read from `path`) when it gives exactly `electrodes` of them (any
// number for -1); an error at its line otherwise.
std::vector<survey::Position> ExactPositions(const PositionsTable& table, const std::string& path,
                                             int electrodes);

// Exactly `electrodes` positions from the table at `path` (as many as it gives for -1).
std::vector<survey::Position> ReadPositionsCsv(const std::string& path, int electrodes);

}  // namespace vemrak::exchange
