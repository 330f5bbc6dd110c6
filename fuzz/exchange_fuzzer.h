// What the two exchange targets share: every program a reader accepts converts into a program
// file that "check" accepts without error and that reads back as the same program.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/exchange/survey_program.h"
#include "core/exchange/swi_program.h"
#include "core/exchange/unified_format.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/program_check.h"
#include "fuzz_support.h"
#include "platform/rtl/errors.h"

namespace vemrak::fuzz {

// Runs `read` on `data` written into a file named `name`. A rejection must be located at the
// file and a line; an accepted program must convert as the rule says.
template <typename Reader>
void CheckAcceptedConverts(std::span<const std::uint8_t> data, const std::string& name,
                           Reader read) {
  const std::string path = WorkFolder() + "/" + name;
  WriteWholeFile(path, data);
  exchange::SurveyProgram program;
  try {
    program = read(path);
  } catch (const rtl::Exception& error) {
    if (error.Location().file != path || error.Location().line <= 0)
      Fail("a rejection without its file and line: " + error.Message());
    return;
  }
  const std::string text = exchange::SwiText(program, {"converted"});
  const FileCheck check = CheckProgramText("OUT.SWI", text);
  const RowCounts counts = check.rows;
  const bool fits = SummarizeImage(std::span(&counts, 1), kOfflinePageSize).limitProblem.empty();
  if (check.HasErrors() && fits) Fail("an accepted program converts into a file with errors");
  const std::string back = WorkFolder() + "/BACK.SWI";
  WriteWholeFile(back, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const exchange::SurveyProgram again = exchange::ReadSwiProgram(back);
  if (!(again.rows == program.rows) || again.electrodes.size() != program.electrodes.size())
    Fail("the converted program file reads back as another program");
}

// Bytes the unified reader accepts without the instrument's limits, written again in the format:
// they read back as the same program.
inline void CheckUnifiedRoundTrip(std::span<const std::uint8_t> data) {
  const std::string path = WorkFolder() + "/ANY.OHM";
  WriteWholeFile(path, data);
  exchange::SurveyProgram program;
  try {
    program = exchange::ReadUnifiedFormat(path, {1, false});
  } catch (const rtl::Exception&) {
    return;
  }
  const std::string text = exchange::UnifiedFormatText(program);
  const std::string back = WorkFolder() + "/BACK.OHM";
  WriteWholeFile(back, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  const exchange::SurveyProgram again = exchange::ReadUnifiedFormat(back, {1, false});
  bool same = again.rows == program.rows && again.dataColumns == program.dataColumns &&
              again.dataValues == program.dataValues &&
              again.electrodes.size() == program.electrodes.size();
  for (std::size_t i = 0; same && i < again.electrodes.size(); ++i)
    same = again.electrodes[i].x == program.electrodes[i].x &&
           again.electrodes[i].y == program.electrodes[i].y &&
           again.electrodes[i].z == program.electrodes[i].z;
  if (!same) Fail("a unified file written again reads back as another program");
}

}  // namespace vemrak::fuzz
