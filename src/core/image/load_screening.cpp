/*
 * Prepares program files for loading. It formats each finding from CheckProgramFile as one line of
 * text, and counts the files that have at least one finding that refuses the load. The force flag
 * changes which findings refuse.
 */
#include "core/image/load_screening.h"

#include <algorithm>

namespace vemrak {

std::string FindingLine(const std::string& path, const Finding& finding) {
  std::string line = path + ":";
  // A line number of 0 or less is left out of the prefix.
  if (finding.line > 0) line += std::to_string(finding.line) + ":";
  line += std::string(" ") + (finding.severity == Severity::kError ? "error" : "warning") + "[" +
          finding.code + "]: ";
  if (finding.field >= 0)
    // Columns are counted as people count them: the row's label (or point number) is column 1.
    line += "column " + std::to_string(finding.field + 1) + " (" + finding.fieldName + "): ";
  std::string message = finding.message;
  if (finding.more > 0)
    message += " (and " + std::to_string(finding.more) + " more " +
               (finding.code == "empty-line" ? "line" : "row") + (finding.more == 1 ? "" : "s") +
               " like it, the last on line " + std::to_string(finding.lastLine) + ")";
  // A full stop is added unless the message already ends with one; an empty message stays empty.
  if (!message.empty() && message.back() != '.') message += '.';
  return line + message + " " + finding.advice;
}

bool RefusesLoad(const Finding& finding, bool force) {
  // With force, only findings that IsReaderError accepts refuse the load; without it, every
  // finding of error severity does.
  return force ? IsReaderError(finding) : finding.severity == Severity::kError;
}

LoadScreening ScreenFilesForLoad(const std::vector<std::string>& files, bool force) {
  LoadScreening screening;
  for (const std::string& file : files) {
    screening.checks.push_back(CheckProgramFile(file));
    const std::vector<Finding>& findings = screening.checks.back().findings;
    // A file is counted once, however many of its findings refuse the load.
    if (std::any_of(findings.begin(), findings.end(),
                    [force](const Finding& finding) { return RefusesLoad(finding, force); }))
      ++screening.refusedFiles;
  }
  return screening;
}

}  // namespace vemrak
