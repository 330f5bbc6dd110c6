#include "cli/input/load_checks.h"

#include <iostream>

#include "cli/command.h"
#include "cli/input/file_io.h"
#include "cli/output/check_report.h"
#include "core/image/program_check.h"

namespace vemrak::cli {

void RefuseFilesWithProblems(const std::vector<std::string>& files) {
  int refused = 0;
  for (const std::string& file : files) {
    const FileCheck check = CheckProgramFile(file);
    if (!check.HasErrors()) continue;
    ++refused;
    for (const Finding& finding : check.findings)
      if (finding.severity == Severity::kError)
        std::cerr << FindingLine(check.path, finding) << "\n";
  }
  if (refused == 0) return;
  throw CommandFailure("Nothing was sent to the instrument: " + std::to_string(refused) + " of " +
                       std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
                       " would not load as meant. Correct " + (refused == 1 ? "it" : "them") +
                       " (see 'vemrak2 check'), or add --force to load as they are");
}

void CheckFilesBeforeSending(const std::vector<std::string>& files, bool force) {
  for (const std::string& file : files)
    ReadFilePrefix(file, 0);
  if (!force) RefuseFilesWithProblems(files);
}

void AddForceFlag(CLI::App& command, bool& force, const std::string& verb) {
  command.add_flag("--force", force,
                   verb +
                       " files that 'vemrak2 check' finds errors in (no section, no row, no "
                       "text, rows under a misspelt header, rows the reader stops at)");
}

}  // namespace vemrak::cli
