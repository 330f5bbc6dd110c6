// What a load refuses before anything is sent to the instrument, one rule for the command line
// and the window: a file with errors ("check" finds it would not load as meant), or with `force`
// ("Load anyway") only the rows the reader stops at, which no load gets past.
#pragma once

#include <string>
#include <vector>

#include "core/image/program_check.h"

namespace vemrak {

// "FILE:LINE: error[CODE]: column N (NAME): MESSAGE. ADVICE", as "check" prints a finding; no
// "LINE:" for a finding about the whole file.
std::string FindingLine(const std::string& path, const Finding& finding);

// Whether `finding` refuses a load.
bool RefusesLoad(const Finding& finding, bool force);

struct LoadScreening {
  std::vector<FileCheck> checks;  // one per file, in order
  std::size_t refusedFiles = 0;
  bool Refused() const { return refusedFiles > 0; }
};

// Checks every file as "check" does (a file that cannot be read is a finding of its own).
LoadScreening ScreenFilesForLoad(const std::vector<std::string>& files, bool force);

}  // namespace vemrak
