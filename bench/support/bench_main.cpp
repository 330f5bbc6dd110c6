// main() of every benchmark program: the console report as usual, and with --table_out=FILE the
// registered figures appended to FILE as rows of a Markdown table.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/bench_main.h"

namespace vemrak::bench {
namespace {

// A function-local static makes the list exist before any other file's static AddFigure call,
// whatever the order of initialization.
std::vector<Figure>& Figures() {
  static std::vector<Figure> figures;
  return figures;
}

// The function name and its arguments are joined with a slash, giving keys like
// BM_Load/ours/page:256 that match the names passed to AddFigure.
std::string RunKey(const benchmark::BenchmarkReporter::Run& run) {
  std::string key = run.run_name.function_name;
  if (!run.run_name.args.empty()) key += "/" + run.run_name.args;
  return key;
}

std::string Number(double value) {
  if (value == std::floor(value) && std::fabs(value) < 1e9) {
    return std::to_string(static_cast<long long>(value));
  }
  const double magnitude = std::fabs(value);
  const char* format = magnitude >= 100 ? "%.0f" : magnitude >= 10 ? "%.1f" : "%.2f";
  if (magnitude < 1 && magnitude > 0) format = "%.3f";
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Keeps the console report and remembers each run for the table; with repetitions the median
// stands for them.
class TableReporter final : public benchmark::ConsoleReporter {
 public:
  TableReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& reports) override {
    ConsoleReporter::ReportRuns(reports);
    for (const Run& run : reports) {
      if (run.error_occurred) {
        failed_[RunKey(run)] = run.error_message;
        continue;
      }
      // Means and deviations are dropped. The median comes after its iterations and shares their
      // key, so it replaces them in runs_.
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) runs_[RunKey(run)] = run;
    }
  }

  void WriteTable(std::ostream& out) const {
    for (const Figure& figure : Figures()) {
      // A failed run still gets a row, with its error message in the last column.
      if (const auto failed = failed_.find(figure.run); failed != failed_.end()) {
        out << "| " << figure.title << " | failed | | " << failed->second << " |\n";
        continue;
      }
      const auto found = runs_.find(figure.run);
      if (found == runs_.end()) continue;
      const Run& run = found->second;
      double value = 0;
      if (figure.counter.empty()) {
        // Without a counter, the figure is CPU seconds per iteration, before the figure's scale is
        // applied.
        value = run.cpu_accumulated_time / static_cast<double>(run.iterations);
      } else if (const auto counter = run.counters.find(figure.counter);
                 counter != run.counters.end()) {
        value = counter->second.value;
      } else {
        continue;
      }
      value *= figure.scale;
      out << "| " << figure.title << " | " << Number(value) << " " << figure.unit << " | "
          << Verdict(figure, value) << " | " << run.report_label << " |\n";
    }
  }

 private:
  // Without a target, only the note is shown. For example, a value of 6 against 5 µs reads "≤ 5
  // µs: MISSED by 20%".
  static std::string Verdict(const Figure& figure, double value) {
    if (!figure.atMost) return figure.note;
    const std::string target = "≤ " + Number(*figure.atMost) + " " + figure.unit;
    const std::string verdict =
        value <= *figure.atMost
            ? target + ": met"
            : target + ": MISSED by " + Number(100 * (value / *figure.atMost - 1)) + "%";
    return figure.note.empty() ? verdict : verdict + "; " + figure.note;
  }

  std::map<std::string, Run> runs_;
  std::map<std::string, std::string> failed_;
};

// Takes --table_out=FILE out of the arguments, so that Google Benchmark does not see it.
std::string TakeTableOut(int& argc, char** argv) {
  // sizeof kFlag - 1 leaves out the terminating null. The other arguments are moved down in place,
  // and argv[0] is kept.
  constexpr char kFlag[] = "--table_out=";
  std::string path;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) == 0) {
      path = argv[i] + sizeof kFlag - 1;
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  return path;
}

}  // namespace

// It returns true so that each call can initialize a namespace-scope bool, which runs before main.
bool AddFigure(std::string run, std::string counter, std::string title, std::string unit,
               double scale, std::optional<double> atMost, std::string note) {
  Figures().push_back({std::move(run), std::move(counter), std::move(title), std::move(unit), scale,
                       atMost, std::move(note)});
  return true;
}

}  // namespace vemrak::bench

int main(int argc, char** argv) {
  // The flag must be taken out first; otherwise ReportUnrecognizedArguments would reject it and
  // main would return 1.
  const std::string tableOut = vemrak::bench::TakeTableOut(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  vemrak::bench::TableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (!tableOut.empty()) {
    // The table is opened in append mode so that several benchmark programs can add rows to one
    // file.
    std::ofstream table(tableOut, std::ios::app);
    reporter.WriteTable(table);
  }
  benchmark::Shutdown();
  return 0;
}
