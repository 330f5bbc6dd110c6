#include "cli/commands/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/output/check_report.h"
#include "cli/output/terminal_text.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/program_check.h"

namespace vemrak::cli {
namespace {

struct CheckOptions {
  int pageSize = kOfflinePageSize;
  bool strict = false;
  bool json = false;
  double maxK = kDefaultMaxK;
  std::vector<std::string> files;
};

bool Unread(const FileCheck& check) {
  return std::any_of(check.findings.begin(), check.findings.end(),
                     [](const Finding& finding) { return finding.code == "cannot-read"; });
}

// The findings first, as a compiler lists them, and the summary last, where it stays in view.
void PrintText(const std::vector<FileCheck>& checks, const ImageSummary& image) {
  for (const FileCheck& check : checks)
    for (const Finding& finding : check.findings)
      std::cerr << ForTerminal(FindingLine(check.path, finding), STDERR_FILENO) << "\n";
  std::vector<std::string> paths;
  for (const FileCheck& check : checks)
    paths.push_back(check.path);
  for (const std::string& clash : ShortNameClashes(paths))
    std::cerr << ForTerminal(clash, STDERR_FILENO) << "\n";
  if (!image.limitProblem.empty())
    std::cerr << "image: error[image-too-large]: " << image.limitProblem
              << ". Load fewer or shorter files at a time.\n";
  std::cerr << std::flush;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // A file that could not be read has no sections, rows or block to tell of.
    if (Unread(checks[i])) continue;
    std::cout << FileSummaryLine(checks[i], image.blockBytes[i], image.startPages[i]) << "\n";
    if (const std::string survey = SurveySummaryLine(checks[i]); !survey.empty())
      std::cout << survey << "\n";
  }
  // An image of files that could not all be read would describe something that cannot be made.
  if (std::none_of(checks.begin(), checks.end(), Unread))
    std::cout << ImageSummaryLine(image) << "\n";
}

int RunCheck(const CheckOptions& options) {
  std::vector<FileCheck> checks;
  std::vector<RowCounts> counts;
  for (const std::string& file : options.files) {
    checks.push_back(CheckProgramFile(file, {options.maxK}));
    counts.push_back(checks.back().rows);
  }
  const ImageSummary image = SummarizeImage(counts, static_cast<std::uint16_t>(options.pageSize));
  if (options.json)
    std::cout << CheckJson(checks, image);
  else
    PrintText(checks, image);
  bool errors = !image.limitProblem.empty();
  bool warnings = !ShortNameClashes(options.files).empty();
  for (const FileCheck& check : checks) {
    errors = errors || check.HasErrors();
    warnings = warnings || check.findings.size() > 0;
  }
  return errors || (options.strict && warnings) ? kExitFailure : kExitSuccess;
}

}  // namespace

void AddCheckCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<CheckOptions>();
  CLI::App* check = app.add_subcommand(
      "check",
      "Read program files completely and list every error and every doubtful line, then what "
      "their memory image would be; exit 1 when there are errors");
  check->add_option("--page-size", options->pageSize, "Loader page size in bytes")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  check->add_flag("--strict", options->strict, "Exit 1 for warnings as well");
  check
      ->add_option("--max-k", options->maxK,
                   "Warn about measurements whose geometric factor K is larger than this, in "
                   "the coordinates' unit (metres)")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  check->add_flag("--json", options->json, "Print the findings and summaries as JSON");
  check->add_option("files", options->files, "Program files (.swi)")->required();
  check->callback([options, &run] { run = [options] { return RunCheck(*options); }; });
}

}  // namespace vemrak::cli
