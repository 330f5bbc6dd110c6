#include "cli/input/load_checks.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>

#include "cli/command.h"
#include "cli/input/file_io.h"
#include "cli/output/check_report.h"
#include "cli/output/terminal_text.h"
#include "core/image/load_screening.h"
#include "core/image/program_check.h"

namespace vemrak::cli {

namespace {

// The first findings that are shown with a load; the rest are counted.
constexpr std::size_t kFindingsShown = 3;

// What a load or verify that goes ahead says about a file's findings: the first few, and how
// many there are, so that no warning passes in silence.
void ShowFindings(const FileCheck& check) {
  if (check.findings.empty()) return;
  for (std::size_t i = 0; i < std::min(kFindingsShown, check.findings.size()); ++i)
    std::cerr << ForTerminal(FindingLine(check.path, check.findings[i]), STDERR_FILENO) << "\n";
  const std::size_t count = check.findings.size();
  std::cerr << check.path << ": " << count << (count == 1 ? " finding" : " findings")
            << "; see 'vemrak2 check " << check.path << "'\n";
}

}  // namespace

void CheckFilesBeforeSending(const std::vector<std::string>& files, bool force) {
  for (const std::string& file : files)
    ReadFilePrefix(file, 0);
  // A load refuses a file with errors unless --force; a row the reader stops at ends the load's
  // build whatever --force says, so it is refused before the instrument is looked for.
  const LoadScreening screening = ScreenFilesForLoad(files, force);
  const std::vector<FileCheck>& checks = screening.checks;
  const std::size_t refused = screening.refusedFiles;
  if (refused > 0) {
    for (const FileCheck& check : checks)
      for (const Finding& finding : check.findings)
        if (RefusesLoad(finding, force))
          std::cerr << ForTerminal(FindingLine(check.path, finding), STDERR_FILENO) << "\n";
    if (force)
      throw CommandFailure(
          "Nothing was sent to the instrument: the reader stops at the rows above, so " +
          std::string(refused == 1 ? "that file cannot" : "those files cannot") +
          " be loaded even with --force. Correct them (see 'vemrak2 check').");
    throw CommandFailure("Nothing was sent to the instrument: " + std::to_string(refused) + " of " +
                         std::to_string(files.size()) + (files.size() == 1 ? " file" : " files") +
                         " would not load as meant. " + "Correct " +
                         (refused == 1 ? "it" : "them") +
                         " (see 'vemrak2 check'), or add --force to load " +
                         (refused == 1 ? "it as it is" : "them as they are"));
  }
  for (const FileCheck& check : checks)
    ShowFindings(check);
  for (const std::string& clash : ShortNameClashes(files))
    std::cerr << ForTerminal(clash, STDERR_FILENO) << "\n";
}

void AddForceFlag(CLI::App& command, bool& force, const std::string& verb) {
  command.add_flag("--force", force,
                   verb +
                       " files that 'vemrak2 check' finds errors in (no section, no row, no "
                       "text, rows under a misspelt header, rows the reader stops at)");
}

}  // namespace vemrak::cli
