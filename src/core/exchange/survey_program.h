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
};

// Throws rtl::EConvertError for `file` at `line` (counted from 1) with `message`, which says what
// is wrong and what to do.
[[noreturn]] void FailAt(const std::string& file, std::int64_t line, const std::string& message);

}  // namespace vemrak::exchange
