/*
 * Implements the "check" subcommand: it reads program files, reports every finding, and summarizes
 * the memory image the files would make together; with --fix it instead mends one file and checks
 * the result. AddCheckCommand binds the options into a shared CheckOptions. After parsing, its
 * callback checks the rules that span several options and stores a deferred run that calls
 * RunCheck. RunCheck checks each file and hands their row counts to SummarizeImage. It then prints
 * JSON or text and turns errors, image limits and, with --strict, warnings into the exit status.
 */
#include "cli/commands/check_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cli/output/check_report.h"
#include "cli/output/output_target.h"
#include "cli/output/terminal_text.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/program_check.h"
#include "core/image/program_fix.h"
#include "platform/rtl/text_lines.h"

namespace vemrak::cli {
namespace {

// Filled in by CLI11 while parsing, and read by the deferred run through a shared_ptr.
struct CheckOptions {
  int pageSize = kOfflinePageSize;
  bool strict = false;
  bool json = false;
  double maxK = kDefaultMaxK;
  std::vector<std::string> files;
  bool fix = false;
  std::string output;  // with --fix: the mended file
};

// True when any finding has the code "cannot-read". Such files are left out of the per-file and
// image summaries.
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
  // Clashes between the files' short names are printed with the findings, because they concern
  // several files rather than one.
  for (const std::string& clash : ShortNameClashes(paths))
    std::cerr << ForTerminal(clash, STDERR_FILENO) << "\n";
  if (!image.limitProblem.empty())
    std::cerr << "image: error[image-too-large]: " << image.limitProblem
              << ". Load fewer or shorter files at a time.\n";
  std::cerr << std::flush;
  for (std::size_t i = 0; i < checks.size(); ++i) {
    // A file that could not be read has no sections, rows or block to tell of.
    if (Unread(checks[i])) continue;
    // blockBytes and startPages hold one entry per file, in the order the files were given,
    // because RunCheck passes the row counts to SummarizeImage in that order.
    std::cout << FileSummaryLine(checks[i], image.blockBytes[i], image.startPages[i]) << "\n";
    if (const std::string survey = SurveySummaryLine(checks[i]); !survey.empty())
      std::cout << survey << "\n";
  }
  // An image of files that could not all be read would describe something that cannot be made.
  if (std::none_of(checks.begin(), checks.end(), Unread))
    std::cout << ImageSummaryLine(image) << "\n";
}

// --fix: the file mended where a program can mend it, written at the output; each kind of change
// told with its count and first line; then the mended file checked as check checks it.
int RunFix(const CheckOptions& options) {
  // The callback lets --fix through only with exactly one file, so front() is that file.
  const std::string& input = options.files.front();
  // Refused before reading and writing, so that the mended text does not replace its own input.
  RefuseOutputOverInput(options.output, {input});
  const MendedProgram mended = MendProgramText(rtl::ReadWholeFile(input));
  WriteOutput(options.output, std::span(reinterpret_cast<const std::uint8_t*>(mended.text.data()),
                                        mended.text.size()));
  // When the mended text goes to standard output, the mend reports go to standard error so that
  // they stay out of the file. shown names the output both in those reports and as the checked
  // file's name.
  const std::string shown = IsStandardOutput(options.output) ? "standard output" : options.output;
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  if (mended.mends.empty())
    report << input << ": nothing to mend; " << shown << " holds the same rows\n";
  for (const ProgramMend& mend : mended.mends)
    report << ForTerminal(input + ":" + std::to_string(mend.firstLine) + ": mended: " + mend.what +
                              (mend.lines > 1
                                   ? " (" + std::to_string(mend.lines) + " lines, the first here)"
                                   : std::string()),
                          IsStandardOutput(options.output) ? STDERR_FILENO : STDOUT_FILENO)
           << "\n";
  // The mended text is checked in memory, not read back from the output, so this works for
  // standard output as well.
  const FileCheck check = CheckProgramText(shown, mended.text, {options.maxK});
  for (const Finding& finding : check.findings)
    std::cerr << ForTerminal(FindingLine(shown, finding), STDERR_FILENO) << "\n";
  if (check.HasErrors()) {
    std::cerr << ForTerminal(shown +
                                 " was written, but what the errors above name could not be "
                                 "mended: edit those lines.",
                             STDERR_FILENO)
              << "\n";
    return kExitFailure;
  }
  // Without errors, --strict still fails when any finding remains.
  return options.strict && !check.findings.empty() ? kExitFailure : kExitSuccess;
}

int RunCheck(const CheckOptions& options) {
  if (options.fix) return RunFix(options);
  std::vector<FileCheck> checks;
  std::vector<RowCounts> counts;
  for (const std::string& file : options.files) {
    // counts follows checks one for one, and the image is summarized over all the files together.
    checks.push_back(CheckProgramFile(file, {options.maxK}));
    counts.push_back(checks.back().rows);
  }
  const ImageSummary image = SummarizeImage(counts, static_cast<std::uint16_t>(options.pageSize));
  if (options.json)
    std::cout << CheckJson(checks, image);
  else
    PrintText(checks, image);
  // Warnings include short-name clashes even when no file has findings. Errors include an image
  // that goes past a limit.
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
  // Shared by the option bindings, the callback and the stored run, so the values outlive this
  // function.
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
  CLI::Option* fix = check->add_flag(
      "--fix", options->fix,
      "Write the file mended where a program can mend it (UTF-16 text, line ends, headers in "
      "lower case or with punctuation, fields separated by tabs, semicolons, commas or several "
      "spaces, decimal commas in \"# X Y Z\" rows) to -o, say each kind of change, and check it");
  CLI::Option* output = check
                            ->add_option("-o,--output", options->output,
                                         "With --fix: the mended file; - for standard output")
                            ->check(WritableOutput());
  // -o and --fix need each other, so the parser rejects either one given alone.
  fix->needs(output);
  output->needs(fix);
  check->callback([options, &run] {
    if (options->fix && options->files.size() != 1)
      throw CLI::ValidationError("--fix", "mends one file at a time");
    // A -o that names one of the files is refused at parse time and reported against -o. RunFix
    // refuses it again before it writes.
    if (options->fix) RefuseOutputOverInputOnTheLine("-o", options->output, options->files);
    run = [options] { return RunCheck(*options); };
  });
}

}  // namespace vemrak::cli
