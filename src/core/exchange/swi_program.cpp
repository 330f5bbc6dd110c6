/*
 * Turns a program file into a SurveyProgram by running the program check first and stopping at its
 * first error, then copying its A B M N rows and its points along with their line numbers; it also
 * turns a program back into program text. Points are sorted by number and must run 1, 2, 3 with no
 * gap or repeat, so that electrode k ends up at index k - 1.
 */
#include "core/exchange/swi_program.h"

#include <algorithm>

#include "core/image/program_check.h"
#include "core/image/program_text.h"

namespace vemrak::exchange {

SurveyProgram ReadSwiProgram(const std::string& path) {
  const FileCheck check = CheckProgramFile(path);
  for (const Finding& finding : check.findings)
    if (finding.severity == Severity::kError)
      FailAt(path, std::max<std::int64_t>(finding.line, 1),
             finding.message + ". " + finding.advice);
  SurveyProgram program;
  for (const AbmnRow& row : check.abmnRows) {
    const auto& v = row.values;
    // 0 is the remote electrode, so only negative numbers and numbers above the instrument's
    // highest are refused.
    if (std::any_of(v.begin(), v.end(),
                    [](std::int32_t e) { return e < 0 || e > survey::kHighestElectrode; }))
      FailAt(path, row.line, "an electrode outside 0..255 has no meaning in other formats");
    program.rows.push_back({v[0], v[1], v[2], v[3]});
    program.rowLines.push_back(row.line);
  }
  program.electrodesFile = path;
  // Marks the coordinates as read from single-precision storage, so writers print a single's
  // digits for them.
  program.singlePositions = true;
  program.rowsFile = path;
  std::vector<XyzRow> points = check.xyzRows;
  // stable_sort keeps file order among equal numbers, so a repeated point fails at its later
  // occurrence: points 1, 2, 2 fail at the second 2, where 3 was expected.
  std::stable_sort(points.begin(), points.end(),
                   [](const XyzRow& a, const XyzRow& b) { return a.point < b.point; });
  for (const XyzRow& point : points) {
    const int expected = static_cast<int>(program.electrodes.size()) + 1;
    if (point.point != expected)
      FailAt(path, point.line,
             "point " + std::to_string(point.point) + " where point " + std::to_string(expected) +
                 " should come next: number the points 1 to E, once each");
    program.electrodes.push_back({point.x, point.y, point.z});
    program.electrodeLines.push_back(point.line);
  }
  return program;
}

std::string SwiText(const SurveyProgram& program, const std::vector<std::string>& comments) {
  std::vector<ProgramPoint> points;
  // The electrode at index i becomes point i + 1, the numbering the reader requires.
  for (std::size_t i = 0; i < program.electrodes.size(); ++i)
    points.push_back({static_cast<int>(i) + 1, program.electrodes[i]});
  return ProgramText(comments, program.rows, points);
}

}  // namespace vemrak::exchange
