#include "cli/commands/convert_command.h"

#include <unistd.h>

#include <array>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/check_report.h"
#include "cli/output/output_target.h"
#include "cli/output/terminal_text.h"
#include "core/exchange/csv_rows.h"
#include "core/exchange/positions_file.h"
#include "core/exchange/swi_program.h"
#include "core/exchange/text_fields.h"
#include "core/exchange/unified_format.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/program_check.h"

namespace vemrak::cli {
namespace {

namespace fs = std::filesystem;

enum class Format { kSwi, kUnified, kCsv };

struct FormatName {
  std::string_view extension;
  Format format;
};

constexpr std::array kFormats{
    FormatName{"swi", Format::kSwi},      FormatName{"ohm", Format::kUnified},
    FormatName{"shm", Format::kUnified},  FormatName{"dat", Format::kUnified},
    FormatName{"data", Format::kUnified}, FormatName{"csv", Format::kCsv},
};

struct ConvertOptions {
  std::vector<std::string> inputs;
  std::string output;
  std::string from;
  std::string to;
  std::string positions;
};

std::optional<Format> FormatOf(std::string_view extension) {
  const std::string lower = exchange::Lowered(extension);
  for (const FormatName& name : kFormats)
    if (name.extension == lower) return name.format;
  return std::nullopt;
}

std::string Extension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return extension.empty() ? std::string() : extension.substr(1);
}

Format InputFormat(const std::string& path, const ConvertOptions& options) {
  const std::string extension = options.from.empty() ? Extension(path) : options.from;
  if (const auto format = FormatOf(extension)) return *format;
  throw CommandFailure(path +
                       " has no extension of a known format (.swi, .ohm, .shm, .dat, "
                       ".data, .csv): name its format with --from.");
}

bool IsFolder(const std::string& output) {
  return output.ends_with('/') || fs::is_directory(output);
}

// Where one input goes: the output named, or the input's name in the output folder.
std::string OutputFor(const std::string& input, const ConvertOptions& options) {
  if (!IsFolder(options.output)) return options.output;
  const std::string extension = options.to.empty() ? "swi" : options.to;
  return (fs::path(options.output) / fs::path(input).stem()).string() + "." + extension;
}

exchange::SurveyProgram ReadProgram(const std::string& input, const ConvertOptions& options) {
  exchange::SurveyProgram program;
  switch (InputFormat(input, options)) {
    case Format::kSwi:
      program = exchange::ReadSwiProgram(input);
      break;
    case Format::kUnified:
      program = exchange::ReadUnifiedFormat(input);
      break;
    case Format::kCsv:
      program.rows = exchange::ReadCsvRows(input);
      break;
  }
  if (!options.positions.empty()) {
    if (!program.electrodes.empty())
      throw CommandFailure(input +
                           " gives the electrodes' positions itself; --positions is for "
                           "CSV rows only.");
    program.electrodes = exchange::ReadPositionsCsv(options.positions, -1);
  }
  return program;
}

// Runs the check on the program as the program file it makes; prints its findings and fails on
// an error, before anything is written.
void CheckConverted(const std::string& text, const std::string& name) {
  const FileCheck check = CheckProgramText(name, text);
  for (const Finding& finding : check.findings)
    std::cerr << ForTerminal(FindingLine(name, finding), STDERR_FILENO) << "\n";
  const std::array counts{check.rows};
  const ImageSummary image = SummarizeImage(counts, kOfflinePageSize);
  if (!image.limitProblem.empty())
    throw CommandFailure(name + ": " + image.limitProblem + ". Nothing was written.");
  if (check.HasErrors()) throw CommandFailure(name + " has errors. Nothing was written.");
}

void Convert(const std::string& input, const ConvertOptions& options,
             const std::vector<std::string>& inputs) {
  const std::string output = OutputFor(input, options);
  std::vector<std::string> readFiles = inputs;
  if (!options.positions.empty()) readFiles.push_back(options.positions);
  RefuseOutputOverInput(output, readFiles);
  const std::string extension = options.to.empty() ? Extension(output) : options.to;
  const std::optional<Format> to = FormatOf(extension);
  if (!to || *to == Format::kCsv)
    throw CommandFailure("The output " + output +
                         " needs the extension of a format to write (.swi, .ohm, .shm, .dat, "
                         ".data), or --to.");
  const exchange::SurveyProgram program = ReadProgram(input, options);
  const bool swiOut = *to == Format::kSwi;
  if (!swiOut && program.electrodes.empty())
    throw CommandFailure(input + " gives no positions, which " + output +
                         " needs: add them with --positions FILE.csv (x,y,z or x,z).");
  const std::string shown = IsStandardOutput(output) ? "standard output" : output;
  const std::string swiText = exchange::SwiText(
      program, {"converted by vemrak2 from " + fs::path(input).filename().string()});
  CheckConverted(swiText, swiOut ? shown : shown + " (read as a program file)");
  const std::string text = swiOut ? swiText : exchange::UnifiedFormatText(program);
  WriteOutput(output, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  std::ostream& report = IsStandardOutput(output) ? std::cerr : std::cout;
  report << input << " -> " << shown << ": " << program.rows.size() << " rows, "
         << program.electrodes.size() << " electrodes";
  if (program.electrodes.empty())
    report << " (no positions, so no \"# X Y Z\" rows: add them with --positions FILE.csv)";
  report << "\n";
}

int RunConvert(const ConvertOptions& options) {
  for (const std::string& input : options.inputs)
    Convert(input, options, options.inputs);
  return kExitSuccess;
}

CLI::Validator FormatCheck(bool writing) {
  return CLI::Validator(
      [writing](std::string& text) {
        const auto format = FormatOf(text);
        if (!format || (writing && *format == Format::kCsv))
          return "'" + text + "' is no format: " +
                 std::string(writing ? "swi, ohm, shm, dat or data"
                                     : "swi, ohm, shm, dat, data or csv");
        return std::string();
      },
      "FORMAT");
}

}  // namespace

void AddConvertCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<ConvertOptions>();
  CLI::App* command = app.add_subcommand(
      "convert",
      "Convert measurement programs between program files (.swi), the unified data format of "
      "BERT and pyGIMLi (.ohm, .shm, .dat, .data) and CSV rows (.csv); the result is checked");
  command->add_option("inputs", options->inputs, "Files to convert, formats by extension")
      ->required();
  command
      ->add_option("-o,--output", options->output,
                   "File to write (- for standard output), or a folder (DIR/) for several inputs")
      ->required();
  command->add_option("--from", options->from, "Format of the inputs, instead of their extension")
      ->check(FormatCheck(false));
  command
      ->add_option("--to", options->to,
                   "Format to write, instead of the output's extension (swi into a folder)")
      ->check(FormatCheck(true));
  command->add_option("--positions", options->positions,
                      "CSV of the electrodes' positions for CSV rows: a header x,y,z (or x,z), "
                      "then one line per electrode from electrode 1");
  command->callback([options, &run] {
    if (options->inputs.size() > 1 && !IsFolder(options->output))
      throw CLI::ValidationError("-o", "several inputs need a folder to write into: -o DIR/");
    run = [options] { return RunConvert(*options); };
  });
}

}  // namespace vemrak::cli
