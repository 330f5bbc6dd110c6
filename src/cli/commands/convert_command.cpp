/*
 * Implements the "convert" subcommand, which turns measurement programs between program files
 * (.swi), the unified format and CSV rows, one input at a time. For each input, Convert picks the
 * output path and format. ReadProgram parses the input into a SurveyProgram and applies
 * --positions, the electrode-numbering warning and the elevation column. The program is then
 * written out as text. A program-file output is first checked as text, its findings moved back to
 * the input's own lines through OriginsOfLines and AtInput, and nothing is written if it has
 * errors or goes past the image limits. The callback refuses, before any conversion, several
 * inputs without a folder and two inputs that would land on one output.
 */
#include "cli/commands/convert_command.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output/check_report.h"
#include "cli/output/output_target.h"
#include "cli/output/terminal_text.h"
#include "core/exchange/csv_rows.h"
#include "core/exchange/local_origin.h"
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

// CSV can only be read: OutputFormat and FormatCheck(true) refuse it as an output.
enum class Format { kSwi, kUnified, kCsv };

struct FormatName {
  std::string_view extension;
  Format format;
};

// Looked up by FormatOf without regard to case. Four of the extensions share the unified format.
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
  std::string origin;  // --origin: "X,Y[,Z]" or "auto"; empty for none
  // The parser allows only 1 or 0. With 0, CSV or unified numbering is read as counted from 0, and
  // ReadProgram refuses it for .swi inputs.
  int firstElectrode = 1;
  std::string elevationFrom;  // the column that holds the elevation: "y", or z where not given
};

// The extension is lower-cased first, so "OHM" and "ohm" both give the unified format. An unknown
// or empty extension gives nullopt.
std::optional<Format> FormatOf(std::string_view extension) {
  const std::string lower = exchange::Lowered(extension);
  for (const FormatName& name : kFormats)
    if (name.extension == lower) return name.format;
  return std::nullopt;
}

// The extension without its dot: "a/north.SWI" gives "SWI", and a name with no extension gives an
// empty string.
std::string Extension(const std::string& path) {
  const std::string extension = fs::path(path).extension().string();
  return extension.empty() ? std::string() : extension.substr(1);
}

// --from overrides the extension for every input. Without it, an unknown extension stops the run
// with a message that points to --from.
Format InputFormat(const std::string& path, const ConvertOptions& options) {
  const std::string extension = options.from.empty() ? Extension(path) : options.from;
  if (const auto format = FormatOf(extension)) return *format;
  throw CommandFailure(path +
                       " has no extension of a known format (.swi, .ohm, .shm, .dat, "
                       ".data, .csv): name its format with --from.");
}

// A trailing slash counts as a folder even when the folder does not exist yet. Without the slash,
// only an existing directory counts.
bool IsFolder(const std::string& output) {
  return output.ends_with('/') || fs::is_directory(output);
}

// Where one input goes: the output named, or the input's name in the output folder.
std::string OutputFor(const std::string& input, const ConvertOptions& options) {
  // A plain file name is used for the input as it stands; the callback refuses a file name when
  // there are several inputs.
  if (!IsFolder(options.output)) return options.output;
  const std::string extension = options.to.empty() ? "swi" : options.to;
  // Example: input "data/seq1.csv" with -o out/ and no --to gives "out/seq1.swi"; with --to ohm it
  // gives "out/seq1.ohm".
  return (fs::path(options.output) / fs::path(input).stem()).string() + "." + extension;
}

// The output's format, as its extension or --to names it.
Format OutputFormat(const std::string& output, const ConvertOptions& options) {
  const std::string extension = options.to.empty() ? Extension(output) : options.to;
  const std::optional<Format> to = FormatOf(extension);
  if (!to || *to == Format::kCsv)
    throw CommandFailure("The output " + output +
                         " needs the extension of a format to write (.swi, .ohm, .shm, .dat, "
                         ".data), or --to.");
  return *to;
}

void Note(const std::string& file, std::int64_t line, const std::string& text) {
  std::cout << std::flush;
  std::cerr << ForTerminal(file + (line > 0 ? ":" + std::to_string(line) : std::string()) +
                               ": note: " + text,
                           STDERR_FILENO)
            << "\n";
}

// --positions for CSV rows: the table's electrodes, and its remote electrode's label read as
// electrode 0 wherever a row names it.
void TakePositions(exchange::SurveyProgram& program, const std::string& input,
                   const ConvertOptions& options) {
  // An input that brought its own electrode positions refuses a table.
  if (!program.electrodes.empty())
    throw CommandFailure(input +
                         " gives the electrodes' positions itself; --positions is for "
                         "CSV rows only.");
  const exchange::PositionsTable table = exchange::ReadPositionsTable(options.positions);
  for (const std::string& note : table.notes)
    Note(options.positions, table.headerLine, note);
  program.electrodes = table.electrodes;
  program.electrodeLines = table.lines;
  program.electrodesFile = options.positions;
  // Each of A, B, M and N that equals one of the table's remote labels becomes 0, the number the
  // rest of the code treats as the remote electrode.
  for (survey::Quadripole& row : program.rows)
    for (int* electrode : {&row.a, &row.b, &row.m, &row.n})
      if (std::find(table.remoteLabels.begin(), table.remoteLabels.end(), *electrode) !=
          table.remoteLabels.end())
        *electrode = 0;
}

// Rows that use electrode 0 while no row uses the last electrode with a position: a program
// counted from 0, as Python's arrays count, whose first electrode would become the remote one.
void WarnCountedFromZero(const exchange::SurveyProgram& program) {
  // last is the highest electrode number that has a position, since positions count from 1.
  // Without positions there is nothing to compare against.
  const int last = static_cast<int>(program.electrodes.size());
  if (last == 0) return;
  std::optional<std::size_t> zeroRow;
  bool lastUsed = false;
  for (std::size_t i = 0; i < program.rows.size(); ++i)
    for (const int electrode : program.rows[i].Electrodes()) {
      // Only the first row that uses electrode 0 is kept, to give the finding its line.
      if (electrode == survey::kRemote && !zeroRow) zeroRow = i;
      lastUsed = lastUsed || electrode == last;
    }
  // Example: with 24 positions, rows that use 0 and none that use 24 suggest numbering from 0. Any
  // row that uses 24 rules this out and prints nothing.
  if (!zeroRow || lastUsed) return;
  Finding finding;
  finding.severity = Severity::kWarning;
  finding.code = "counted-from-zero";
  finding.line = *zeroRow < program.rowLines.size() ? program.rowLines[*zeroRow] : 0;
  finding.message = "rows use electrode 0, the remote electrode, and no row uses electrode " +
                    std::to_string(last) +
                    ", the last with a position: the rows may be counted from 0, as Python's "
                    "arrays count";
  finding.advice = "If so, convert with --first-electrode 0.";
  std::cout << std::flush;
  std::cerr << ForTerminal(FindingLine(program.rowsFile, finding), STDERR_FILENO) << "\n";
}

exchange::SurveyProgram ReadProgram(const std::string& input, const ConvertOptions& options,
                                    Format to) {
  exchange::SurveyProgram program;
  const Format from = InputFormat(input, options);
  // Checked before the file is read, so the refusal comes without parsing anything.
  if (options.firstElectrode == 0 && from == Format::kSwi)
    throw CommandFailure(input +
                         " is a program file, whose electrodes count from 1: --first-electrode "
                         "0 is for CSV rows and the unified format.");
  switch (from) {
    case Format::kSwi:
      program = exchange::ReadSwiProgram(input);
      break;
    case Format::kUnified:
      program = exchange::ReadUnifiedFormat(input, {options.firstElectrode, to == Format::kSwi});
      break;
    case Format::kCsv: {
      exchange::CsvRows read = exchange::ReadCsvRows(input, options.firstElectrode);
      program.rows = std::move(read.rows);
      program.rowLines = std::move(read.lines);
      program.rowsFile = input;
      program.droppedColumns = std::move(read.otherColumns);
      break;
    }
  }
  // Positions are taken before the numbering check, because that check needs the electrode count
  // they give.
  if (!options.positions.empty()) TakePositions(program, input, options);
  // The warning applies only to inputs other than .swi that were read with the default numbering
  // from 1.
  if (from != Format::kSwi && options.firstElectrode == 1) WarnCountedFromZero(program);
  if (options.elevationFrom == "y") {
    // y moves into z and y becomes 0: (10, 2.5, 0) becomes (10, 0, 2.5).
    for (survey::Position& at : program.electrodes)
      at = {at.x, 0.0, at.y};
  } else {
    // pyGIMLi's two-dimensional files keep the elevation in y.
    const bool yVaries = std::any_of(program.electrodes.begin(), program.electrodes.end(),
                                     [](const survey::Position& at) { return at.y != 0.0; });
    const bool zFlat = std::all_of(program.electrodes.begin(), program.electrodes.end(),
                                   [](const survey::Position& at) { return at.z == 0.0; });
    // The hint appears only when --elevation-from was not given and the input is a unified file
    // with more than one electrode, every z 0 and some y not 0. The positions are left as they
    // were read.
    if (options.elevationFrom.empty() && from == Format::kUnified && yVaries && zFlat &&
        program.electrodes.size() > 1)
      Note(program.electrodesFile,
           program.electrodeLines.empty() ? 0 : program.electrodeLines.front(),
           "y varies and z is 0 on every electrode: elevation in y? Then convert with "
           "--elevation-from y");
  }
  return program;
}

// The lines of a program file that ProgramText makes, each with the input line it comes from
// (the file and line of its row or point), so that the check's findings name the input's own.
struct LineOrigin {
  std::string file;
  std::int64_t line = 0;
};

std::vector<LineOrigin> OriginsOfLines(const exchange::SurveyProgram& program,
                                       std::size_t comments) {
  std::vector<LineOrigin> origins(comments + 1);  // origins[line], line counted from 1
  const auto section = [&](std::size_t count, const std::string& file,
                           const std::vector<std::int64_t>& lines) {
    if (count == 0) return;
    origins.push_back({});  // the header
    for (std::size_t i = 0; i < count; ++i)
      origins.push_back({file, i < lines.size() ? lines[i] : 0});
    origins.push_back({});  // the closing "#"
  };
  // Example: 2 comments and 3 rows give comments on 1–2, the header on 3, the rows on 4–6 and the
  // closing "#" on 7.
  section(program.rows.size(), program.rowsFile, program.rowLines);
  section(program.electrodes.size(), program.electrodesFile, program.electrodeLines);
  return origins;
}

// A finding of the check on the made text, told at the input's line; "line N" in its message
// names the input's line too.
exchange::LocatedFinding AtInput(const Finding& made, const std::vector<LineOrigin>& origins,
                                 const std::string& fallback) {
  const auto origin = [&](std::int64_t line) -> const LineOrigin* {
    if (line <= 0 || static_cast<std::size_t>(line) >= origins.size()) return nullptr;
    const LineOrigin& at = origins[static_cast<std::size_t>(line)];
    return at.file.empty() ? nullptr : &at;
  };
  // The finding starts out naming the fallback file. A line that maps to no input becomes 0, so
  // the made text's numbering does not show up as an input line.
  exchange::LocatedFinding located{fallback, made};
  if (const LineOrigin* at = origin(made.line)) {
    located.file = at->file;
    located.finding.line = at->line;
  } else {
    located.finding.line = 0;
  }
  if (const LineOrigin* last = origin(made.lastLine)) located.finding.lastLine = last->line;
  static const std::regex kLine(R"(\bline (\d+))");
  std::string message;
  auto begin = made.message.cbegin();
  for (std::sregex_iterator it(made.message.begin(), made.message.end(), kLine), end; it != end;
       ++it) {
    // The text between matches is copied unchanged, and the tail after the last match is added
    // after the loop.
    message.append(begin, (*it)[0].first);
    const LineOrigin* at = origin(std::stoll((*it)[1].str()));
    message += at != nullptr ? "line " + std::to_string(at->line) : (*it)[0].str();
    begin = (*it)[0].second;
  }
  message.append(begin, made.message.cend());
  located.finding.message = message;
  return located;
}

// Runs the check on the program as the program file it makes; prints its findings at the
// input's lines and fails on an error, before anything is written.
void CheckConverted(const exchange::SurveyProgram& program, const std::string& text,
                    std::size_t comments, const std::string& name, const std::string& input) {
  // The text is checked under the output's shown name, and each finding is then moved to the
  // input's file and line.
  const FileCheck check = CheckProgramText(name, text);
  const std::vector<LineOrigin> origins = OriginsOfLines(program, comments);
  for (const Finding& finding : check.findings) {
    const exchange::LocatedFinding located = AtInput(finding, origins, input);
    std::cerr << ForTerminal(FindingLine(located.file, located.finding), STDERR_FILENO) << "\n";
  }
  // This one file's row counts are summarized at the offline page size, so a program too large for
  // the image is refused here, before anything is written.
  const std::array counts{check.rows};
  const ImageSummary image = SummarizeImage(counts, kOfflinePageSize);
  if (!image.limitProblem.empty())
    throw CommandFailure(name + ": " + image.limitProblem + ". Nothing was written.");
  if (check.HasErrors()) throw CommandFailure(name + " has errors. Nothing was written.");
}

// A unified file's rows may only name electrodes it gives positions for.
void RefuseRowsWithoutPositions(const exchange::SurveyProgram& program, const std::string& output) {
  // Numbers up to the count of positions pass, 0 and below included. Only numbers above the count
  // have no position.
  const int electrodes = static_cast<int>(program.electrodes.size());
  std::set<int> missing;
  std::int64_t firstLine = 0;
  for (std::size_t i = 0; i < program.rows.size(); ++i) {
    const survey::Quadripole& row = program.rows[i];
    for (const int electrode : {row.a, row.b, row.m, row.n}) {
      if (electrode <= electrodes) continue;
      missing.insert(electrode);
      // The line of the first offending row, when recorded, goes in front of the message.
      if (firstLine == 0 && i < program.rowLines.size()) firstLine = program.rowLines[i];
    }
  }
  if (missing.empty()) return;
  std::string names;
  // The set lists each missing number once, in ascending order, giving for example "the rows name
  // electrodes 25, 30, which have no position".
  for (const int electrode : missing)
    names += (names.empty() ? "" : ", ") + std::to_string(electrode);
  throw CommandFailure(program.rowsFile + (firstLine > 0 ? ":" + std::to_string(firstLine) : "") +
                       ": the rows name electrode" + (missing.size() == 1 ? " " : "s ") + names +
                       ", which ha" + (missing.size() == 1 ? "s" : "ve") + " no position; " +
                       output +
                       " needs a position for every electrode: give the missing "
                       "points. Nothing was written.");
}

void Convert(const std::string& input, const ConvertOptions& options,
             const std::vector<std::string>& inputs) {
  // The output is worked out per input, so into a folder each input gets its own file.
  const std::string output = OutputFor(input, options);
  std::vector<std::string> readFiles = inputs;
  // The positions table counts as an input, so the output may not overwrite it either.
  if (!options.positions.empty()) readFiles.push_back(options.positions);
  // Every input of the run is protected, not only this one, so that a later input is not read
  // after an earlier conversion has written over it.
  RefuseOutputOverInput(output, readFiles);
  // The output format is settled before reading, because the unified reader is told whether the
  // output is a program file.
  const Format to = OutputFormat(output, options);
  exchange::SurveyProgram program = ReadProgram(input, options, to);
  const bool swiOut = to == Format::kSwi;
  // A unified output needs positions; a program file can do without them.
  if (!swiOut && program.electrodes.empty())
    throw CommandFailure(input + " gives no positions, which " + output +
                         " needs: add them with --positions FILE.csv (x,y,z or x,z).");
  // A program file says where it came from; a unified file only what was done to its positions.
  std::vector<std::string> comments;
  if (swiOut)
    comments.push_back("converted by vemrak2 from " + fs::path(input).filename().string());
  // The origin is applied to the positions for both kinds of output and is given the comments,
  // which already hold the source line when the output is a program file.
  exchange::ApplyOrigin(options.origin, program.electrodes, comments);
  const std::string shown = IsStandardOutput(output) ? "standard output" : output;
  std::string text;
  if (swiOut) {
    // These findings from SingleMoves are printed before writing and do not stop the conversion.
    for (const exchange::LocatedFinding& moved : exchange::SingleMoves(program))
      std::cerr << ForTerminal(FindingLine(moved.file, moved.finding), STDERR_FILENO) << "\n";
    // Columns dropped on reading and data columns both have no place in a program file, and one
    // note names them all.
    std::vector<std::string> left = program.droppedColumns;
    left.insert(left.end(), program.dataColumns.begin(), program.dataColumns.end());
    if (!left.empty()) {
      std::string names;
      for (const std::string& column : left)
        names += (names.empty() ? "" : ", ") + column;
      Note(input, 0,
           "the column" + std::string(left.size() == 1 ? " " : "s ") + names +
               " cannot go into a program file, which holds electrodes, positions and A B M N "
               "alone: left out");
    }
    text = exchange::SwiText(program, comments);
    // CheckConverted throws on errors or an image that goes past its limits, so such a program
    // file is not written. A unified output is not checked this way.
    CheckConverted(program, text, comments.size(), shown, input);
  } else {
    RefuseRowsWithoutPositions(program, output);
    for (const std::string& column : program.droppedColumns)
      Note(input, 0,
           "the column " + column + " is not kept in " + shown +
               " (a CSV's other columns, and data columns that not every row gives, are left "
               "out)");
    text = exchange::UnifiedFormatText(program, comments);
  }
  WriteOutput(output, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // When the text goes to standard output, the summary goes to standard error so that it stays out
  // of the file.
  std::ostream& report = IsStandardOutput(output) ? std::cerr : std::cout;
  const auto counted = [](std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
  };
  // Example: "north.csv -> out/north.swi: 24 rows, 1 electrode".
  report << input << " -> " << shown << ": " << counted(program.rows.size(), "row") << ", "
         << counted(program.electrodes.size(), "electrode");
  if (program.electrodes.empty())
    report << " (no positions, so no \"# X Y Z\" rows: add them with --positions FILE.csv)";
  report << "\n";
}

int RunConvert(const ConvertOptions& options) {
  // Inputs are converted in the order given. The first failure ends the run, and the outputs of
  // earlier inputs stay written.
  for (const std::string& input : options.inputs)
    Convert(input, options, options.inputs);
  return kExitSuccess;
}

// writing decides whether CSV is accepted: --from allows it and --to refuses it. An empty string
// returned means the value is accepted.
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
  command
      ->add_option("--origin", options->origin,
                   "Subtract a local origin from the positions, X,Y[,Z] in metres or 'auto' (the "
                   "first electrode), so that map coordinates (UTM) keep their millimetres in "
                   "the instrument's single precision; the written file records it")
      ->type_name("X,Y[,Z]|auto");
  command
      ->add_option("--first-electrode", options->firstElectrode,
                   "The number of the first electrode in CSV rows and unified files: 1 (the "
                   "default), or 0 for files counted as Python's arrays count (-1 the remote "
                   "electrode), which are read as counted from 1")
      ->check(CLI::IsMember({0, 1}));
  command
      ->add_option("--elevation-from", options->elevationFrom,
                   "The positions' column that holds the elevation: z (the default), or y, as "
                   "pyGIMLi's two-dimensional files keep it (y is then 0)")
      ->check(CLI::IsMember({"y", "z"}))
      ->type_name("y|z");
  command->add_option("--positions", options->positions,
                      "CSV of the electrodes' positions for CSV rows: a header x,y,z (or x,z), "
                      "then one line per electrode from electrode 1");
  command->callback([options, &run] {
    // Checked at parse time, so nothing is converted when the command line cannot work.
    if (options->inputs.size() > 1 && !IsFolder(options->output))
      throw CLI::ValidationError("-o", "several inputs need a folder to write into: -o DIR/");
    // Two inputs of one name would be written to one output, the second over the first.
    std::map<std::string, std::string> outputs;
    for (const std::string& input : options->inputs) {
      // emplace keeps the first input for each output path. The same input named twice is let
      // through, but two different inputs are refused. For example, a/seq.csv and b/seq.csv into
      // out/ both map to out/seq.swi.
      const auto [earlier, first] = outputs.emplace(OutputFor(input, *options), input);
      if (!first && earlier->second != input)
        throw CLI::ValidationError("-o", earlier->second + " and " + input +
                                             " would both be written to " + earlier->first +
                                             ": convert them into different folders");
    }
    run = [options] { return RunConvert(*options); };
  });
}

}  // namespace vemrak::cli
