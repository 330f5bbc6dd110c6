// A measurement program as the field's tools exchange it: the electrodes' positions, numbered
// from 1 in order, and the A B M N rows, 0 standing for the remote electrode.
#pragma once

#include <string>
#include <vector>

#include "core/survey/electrode_geometry.h"
#include "core/survey/quadripole.h"

namespace vemrak::exchange {

struct SurveyProgram {
  std::vector<survey::Position> electrodes;  // electrode k at [k - 1]; empty without positions
  std::vector<survey::Quadripole> rows;
  // The positions came from a program file, which stores singles: written in a single's digits.
  bool singlePositions = false;
  // Where each stands in the file it was read from (lines counted from 1), so that a finding on
  // the program names the input's own line; empty for a program made here.
  std::string electrodesFile{};
  std::vector<std::int64_t> electrodeLines{};
  std::string rowsFile{};
  std::vector<std::int64_t> rowLines{};
  // The unified format's data columns beyond a b m n ("rhoa", "err", "k", "valid"), as its token
  // line names them, with every row's values as written: kept between files of that format.
  std::vector<std::string> dataColumns{};
  std::vector<std::vector<std::string>> dataValues{};  // a row's values, in dataColumns' order
  // Columns read and not kept (electrodes' columns beyond x y z; data columns that not every row
  // gives), named for a note.
  std::vector<std::string> droppedColumns{};
};

// Throws rtl::EConvertError for `file` at `line` (counted from 1) with `message`, which says what
// is wrong and what to do.
[[noreturn]] void FailAt(const std::string& file, std::int64_t line, const std::string& message);

}  // namespace vemrak::exchange
