/*
 * Writes a program file for a standard electrode array: the options become a SequencePlan, the
 * plan becomes the A B M N rows, and the electrodes get points from an even spacing or a positions
 * table. Before anything is written, the rows and points are sized as a memory image, and a
 * program too large for the instrument is refused with the most rows that would fit. The file
 * opens with a comment holding the command line that makes it again. Counts go to standard output,
 * or to standard error when the file itself goes to standard output, along with notes, rounding
 * findings and a warning about the electrode that shares the remote electrode's byte.
 */
#include "cli/commands/sequence_command.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/output/check_report.h"
#include "cli/output/output_target.h"
#include "cli/output/terminal_text.h"
#include "core/exchange/local_origin.h"
#include "core/exchange/positions_file.h"
#include "core/image/image_layout.h"
#include "core/image/image_summary.h"
#include "core/image/memory_image.h"
#include "core/image/program_text.h"
#include "core/image/row_records.h"
#include "core/survey/electrode_arrays.h"

namespace vemrak::cli {
namespace {

// The --electrodes range runs from this value to survey::kHighestElectrode.
constexpr int kFewestElectrodes = 4;
constexpr double kDefaultSpacing = 1.0;
// Far beyond any survey, and far within what the instrument's singles hold along 255 electrodes.
constexpr double kLargestSpacing = 1e6;
constexpr int kDefaultGradientDipoles = 7;
// Turns the summary's share of memory, a fraction, into a percentage: 0.125 prints as 12.5%.
constexpr double kPercent = 100.0;

struct SequenceOptions {
  std::string array;
  int electrodes = 0;
  std::string a;
  std::string n;
  int s = kDefaultGradientDipoles;
  bool reciprocals = false;
  double spacing = kDefaultSpacing;
  std::string positions;
  // Passed to ApplyOrigin as given and echoed into the file's made-by line only when --positions
  // is used.
  std::string origin;  // --origin: "X,Y[,Z]" or "auto"; empty for none
  std::string output;
};

// "3", "1-6" or "1,2,4" (and mixtures such as "1-3,7"); nothing for anything else.
std::optional<std::vector<int>> ParseList(const std::string& text) {
  std::vector<int> values;
  std::size_t start = 0;
  // Uses <= so that a trailing comma leaves an empty last item, which fails; an empty text fails
  // the same way.
  while (start <= text.size()) {
    // The last item has no comma after it; clamping to the text's size makes it end at the text's
    // end.
    const std::size_t comma = std::min(text.find(',', start), text.size());
    const std::string item = text.substr(start, comma - start);
    const std::size_t dash = item.find('-');
    const auto number = [](const std::string& digits) -> std::optional<int> {
      int value = 0;
      const auto [end, error] =
          std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // Accepts only whole digit strings within 1..kHighestElectrode; signs, blanks or trailing
      // text fail.
      if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
          value < 1 || value > survey::kHighestElectrode)
        return std::nullopt;
      return value;
    };
    const auto first = number(item.substr(0, dash));
    // An item without a dash is a range of one number.
    const auto last = dash == std::string::npos ? first : number(item.substr(dash + 1));
    // A falling range such as 3-1 fails; duplicates are kept, so 1,1 gives {1, 1}.
    if (!first || !last || *last < *first) return std::nullopt;
    // Ranges expand in order: "1-3,7" gives 1, 2, 3, 7.
    for (int value = *first; value <= *last; ++value)
      values.push_back(value);
    start = comma + 1;
  }
  return values;
}

// Rejects at parse time any text that ParseList would not accept, which lets PlanOf dereference
// ParseList without a check.
CLI::Validator ListValidator() {
  return CLI::Validator(
      [](std::string& text) {
        return ParseList(text)
                   ? std::string()
                   : "'" + text + "' is no LIST: write 3, 1-6 or 1,2,4 (numbers from 1)";
      },
      "LIST");
}

// The dipole lengths and levels the options ask for, or each array's defaults.
survey::SequencePlan PlanOf(const SequenceOptions& options) {
  survey::SequencePlan plan;
  // The array name has passed CLI::IsMember against ArrayNames, which ArrayNamed is expected to
  // accept.
  plan.kind = *survey::ArrayNamed(options.array);
  plan.electrodes = options.electrodes;
  plan.s = options.s;
  plan.reciprocals = options.reciprocals;
  const bool everySpacing =
      plan.kind == survey::ArrayKind::kWenner || plan.kind == survey::ArrayKind::kPolePole;
  if (!options.a.empty()) {
    plan.a = *ParseList(options.a);
  } else if (everySpacing) {
    // Wenner and pole-pole default to every dipole length from 1 up to the largest that fits the
    // electrodes.
    for (int a = 1; a <= survey::LargestSpacing(plan.kind, plan.electrodes, plan.s); ++a)
      plan.a.push_back(a);
  } else {
    plan.a = {1};
  }
  // Levels are always filled, even for arrays without levels; MadeBy writes --n only for the
  // arrays that use them.
  if (!options.n.empty())
    plan.n = *ParseList(options.n);
  else
    plan.n = ParseList(plan.kind == survey::ArrayKind::kSchlumberger ? "1-8" : "1-6").value();
  return plan;
}

// The electrodes' points, from --spacing or the --positions table (its notes said, a local
// origin subtracted with --origin, and what single precision moves told at the table's lines
// before anything is rounded); `comments` gains the origin's.
std::vector<ProgramPoint> PointsOf(const SequenceOptions& options,
                                   std::vector<std::string>& comments) {
  exchange::SurveyProgram program;
  // A positions table gives each electrode's point; its notes are printed with the file name and
  // header line before the points are used.
  if (!options.positions.empty()) {
    const exchange::PositionsTable table = exchange::ReadPositionsTable(options.positions);
    for (const std::string& note : table.notes)
      std::cerr << ForTerminal(options.positions + ":" + std::to_string(table.headerLine) +
                                   ": note: " + note,
                               STDERR_FILENO)
                << "\n";
    program.electrodes = exchange::ExactPositions(table, options.positions, options.electrodes);
    program.electrodeLines = table.lines;
    program.electrodesFile = options.positions;
  } else {
    // Evenly spaced along X: with --spacing 2.5, electrode 3 sits at X = 5.
    for (int k = 1; k <= options.electrodes; ++k)
      program.electrodes.push_back({(k - 1) * options.spacing, 0.0, 0.0});
  }
  // The origin is taken away before SingleMoves, so the rounding findings describe the coordinates
  // that will be stored.
  exchange::ApplyOrigin(options.origin, program.electrodes, comments);
  for (const exchange::LocatedFinding& moved : exchange::SingleMoves(program))
    std::cerr << ForTerminal(FindingLine(moved.file, moved.finding), STDERR_FILENO) << "\n";
  std::vector<ProgramPoint> points;
  // Points are numbered from 1 in electrode order.
  for (std::size_t k = 0; k < program.electrodes.size(); ++k)
    points.push_back({static_cast<int>(k) + 1, program.electrodes[k]});
  return points;
}

// How the file was made, as the command line that makes it again.
std::string MadeBy(const SequenceOptions& options, const survey::SequencePlan& plan) {
  std::string line = "made by vemrak2 sequence " + options.array + " --electrodes " +
                     std::to_string(options.electrodes) + " --a " + survey::ValueRanges(plan.a);
  // The same three arrays that take levels in PlanOf's --n defaults.
  const bool hasLevels = plan.kind == survey::ArrayKind::kSchlumberger ||
                         plan.kind == survey::ArrayKind::kDipoleDipole ||
                         plan.kind == survey::ArrayKind::kPoleDipole;
  if (hasLevels) line += " --n " + survey::ValueRanges(plan.n);
  if (plan.kind == survey::ArrayKind::kGradient) line += " --s " + std::to_string(plan.s);
  if (plan.reciprocals) line += " --reciprocals";
  if (!options.positions.empty()) {
    line += " --positions " + options.positions;
    if (!options.origin.empty()) line += " --origin " + options.origin;
  } else {
    char spacing[32];
    // %g prints a spacing of 1.0 as 1 and 0.5 as 0.5.
    std::snprintf(spacing, sizeof spacing, "%g", options.spacing);
    line += std::string(" --spacing ") + spacing;
  }
  return line;
}

// The most rows that fit in the instrument's memory beside `points` points.
std::int64_t RowsThatFit(std::int64_t points) {
  std::int64_t low = 0;
  std::int64_t high = kMaxImageBytes;
  while (low < high) {
    // Rounds up, so low = mid always advances and the search ends when low meets high.
    const std::int64_t mid = (low + high + 1) / 2;
    const RowCounts counts{mid, points};
    if (SummarizeImage(std::span(&counts, 1), kOfflinePageSize).limitProblem.empty())
      low = mid;
    else
      high = mid - 1;
  }
  return low;
}

// Lowers the first letter so a sentence from the summary reads correctly in the middle of another.
std::string Uncapitalised(std::string text) {
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

// Counts distinct current pairs: each row is keyed by its A and B with M and N set to 0, so rows
// that share an injection count once.
std::size_t Injections(const std::vector<survey::Quadripole>& rows) {
  std::unordered_set<std::uint32_t> pairs;
  for (const survey::Quadripole& row : rows)
    pairs.insert(survey::MeasurementKey({row.a, row.b, 0, 0}));
  return pairs.size();
}

int RunSequence(const SequenceOptions& options) {
  // Refused before any work, so the output cannot replace the positions table it reads.
  if (!options.positions.empty()) RefuseOutputOverInput(options.output, {options.positions});
  const survey::SequencePlan plan = PlanOf(options);
  const std::vector<survey::Quadripole> rows = survey::GenerateSequence(plan);
  // A plan whose spacings or levels fit nowhere on the electrodes yields no rows; the message
  // names the options to change.
  if (rows.empty())
    throw CommandFailure("No row of the " + options.array + " array with these spacings and " +
                         "levels fits on " + std::to_string(options.electrodes) +
                         " electrodes: choose a smaller --a or --n" +
                         (plan.kind == survey::ArrayKind::kGradient ? " or --s" : "") +
                         ", or more electrodes. Nothing was written.");
  // The made-by line comes first; PointsOf may append the origin's comment after it.
  std::vector<std::string> comments{MadeBy(options, plan)};
  const std::vector<ProgramPoint> points = PointsOf(options, comments);
  const RowCounts counts{static_cast<std::int64_t>(rows.size()),
                         static_cast<std::int64_t>(points.size())};
  const ImageSummary image = SummarizeImage(std::span(&counts, 1), kOfflinePageSize);
  // Sized with kOfflinePageSize before writing, so a program too large for the instrument leaves
  // no file behind.
  if (!image.limitProblem.empty())
    throw CommandFailure(
        "The program of " + std::to_string(rows.size()) +
        " rows would not fit in the instrument: " + Uncapitalised(image.limitProblem) +
        "; at most " + std::to_string(RowsThatFit(counts.xyz)) +
        " rows fit beside its points: choose fewer spacings or levels. Nothing "
        "was written.");
  const std::string text = ProgramText(comments, rows, points);
  WriteOutput(options.output,
              std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  // When the program goes to standard output, the summary goes to standard error so that it does
  // not mix with the file.
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  char share[32];
  std::snprintf(share, sizeof share, "%.1f%%", image.shareOfMemory * kPercent);
  report << (IsStandardOutput(options.output) ? "standard output" : options.output) << ": "
         << rows.size() << " rows of " << options.array << ", " << Injections(rows)
         << " current injections, " << points.size() << " points; image of " << image.bytes
         << " bytes, " << share << " of the instrument's memory\n";
  // Electrode 128 is stored as the remote electrode's byte: said where the file is made.
  std::optional<int> remoteByte;
  // Each row is scanned; if several electrodes share the remote byte, the warning names the last
  // one found.
  for (const survey::Quadripole& row : rows)
    for (const int electrode : row.Electrodes())
      if (SharesRemoteByte(electrode)) remoteByte = electrode;
  if (remoteByte)
    std::cerr << ForTerminal(
                     "warning: the program uses electrode " + std::to_string(*remoteByte) +
                         ", which the instrument stores as the byte of the remote electrode 0 "
                         "(0x80) and cannot tell from it; 'vemrak2 check' names its rows.",
                     STDERR_FILENO)
              << "\n";
  return kExitSuccess;
}

}  // namespace

// Registers the sequence command; its validators leave only the structural errors and the memory
// limit to RunSequence.
void AddSequenceCommand(CLI::App& app, CommandRun& run) {
  auto options = std::make_shared<SequenceOptions>();
  CLI::App* command = app.add_subcommand(
      "sequence",
      "Write a program file with every row of a standard array that fits on electrodes 1..E, "
      "and the electrodes' points; rows of one current pair stand together");
  // The allowed array names come from survey::ArrayNames, so the list of choices and ArrayNamed
  // stay in step.
  std::vector<std::string> names;
  for (const std::string_view name : survey::ArrayNames())
    names.emplace_back(name);
  command->add_option("array", options->array, "The array")
      ->required()
      ->check(CLI::IsMember(names));
  command->add_option("--electrodes", options->electrodes, "Number of electrodes E, 4 to 255")
      ->required()
      ->check(CLI::Range(kFewestElectrodes, survey::kHighestElectrode));
  command
      ->add_option("--a", options->a,
                   "Dipole lengths in electrode steps (3, 1-6 or 1,2,4); default: every length "
                   "that fits for wenner and pole-pole, 1 for the others")
      ->check(ListValidator());
  command
      ->add_option("--n", options->n,
                   "Levels for schlumberger (default 1-8), dipole-dipole and pole-dipole (default "
                   "1-6)")
      ->check(ListValidator());
  command->add_option("--s", options->s, "Potential dipoles of each gradient injection")
      ->check(CLI::Range(1, survey::kHighestElectrode))
      ->capture_default_str();
  command->add_flag("--reciprocals", options->reciprocals, "Add (M, N, A, B) for every row");
  // PositiveNumber together with the range allows spacings above 0 and up to kLargestSpacing.
  CLI::Option* spacing =
      command->add_option("--spacing", options->spacing, "Electrode k at X = (k-1) * spacing")
          ->check(CLI::PositiveNumber & CLI::Range(0.0, kLargestSpacing))
          ->capture_default_str();
  command
      ->add_option("--positions", options->positions,
                   "CSV file of the electrodes' positions: a header x,y,z (or x,z; label or "
                   "electrode, remote and units such as 'x [m]' beside them), then one line per "
                   "electrode; separated by commas, semicolons (a decimal comma then allowed), "
                   "tabs or blanks")
      ->excludes(spacing);
  command
      ->add_option("--origin", options->origin,
                   "Subtract a local origin from the positions, X,Y[,Z] in metres or 'auto' (the "
                   "first electrode), so that map coordinates (UTM) keep their millimetres in "
                   "the instrument's single precision; the file records it")
      ->type_name("X,Y[,Z]|auto");
  // No WritableOutput check here; RunSequence refuses an output that names the positions table.
  command
      ->add_option("-o,--output", options->output, "Program file to write; - for standard output")
      ->required();
  // Parsing only stores the closure in run; the file is written when run is called.
  command->callback([options, &run] { run = [options] { return RunSequence(*options); }; });
}

}  // namespace vemrak::cli
