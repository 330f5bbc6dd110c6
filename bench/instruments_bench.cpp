// A set of instruments loaded at once, as a team prepares them through a hub: `vemrak2 load
// --device all` on N simulated instruments that take the time real ones take (--simulate-pace
// real), each loading the same program that fills the memory. The wall time for N against the
// time for 1 shows whether the instruments run side by side.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_main.h"
#include "support/program_files.h"
#include "support/tool_run.h"

namespace vemrak::bench {
namespace {

constexpr std::uint16_t kPageSize = 256;
// Four instruments at 1,000,000 baud need 0.4 MB/s of a full-speed bus's 1 MB/s.
constexpr double kRatioTarget = 1.2;

// The wall time of one instrument alone, which the others are measured against.
double& SecondsForOne() {
  static double seconds = 0;
  return seconds;
}

void BM_LoadInstruments(benchmark::State& state) {
  const auto instruments = static_cast<int>(state.range(0));
  const ProgramFiles& input = FullImageFiles(RowKind::kAbmn, kPageSize);
  const std::filesystem::path folder = std::filesystem::path(input.paths.front()).parent_path();
  std::vector<std::string> arguments{
      "--simulate",
      "--simulate-pace",
      "real",
      "--simulate-instruments",
      std::to_string(instruments),
      "--simulate-state",
      (folder / ("set-" + std::to_string(instruments) + ".bin")).string(),
      "load",
      "--device",
      "all"};
  arguments.insert(arguments.end(), input.paths.begin(), input.paths.end());
  double seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    // The program's findings (the generated rows use electrodes twice) are not the measure.
    if (!RunTool(VEMRAK_CLI_BINARY, arguments, true).ok) {
      state.SkipWithError("vemrak2 load --device all failed");
      return;
    }
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  if (instruments == 1) SecondsForOne() = seconds;
  state.counters["wall_s"] = seconds;
  if (SecondsForOne() > 0) state.counters["ratio_to_one"] = seconds / SecondsForOne();
  state.SetLabel(std::to_string(instruments) + " paced instruments; " + input.Describe());
}

BENCHMARK(BM_LoadInstruments)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kSecond);

const bool kFigures =
    AddFigure("BM_LoadInstruments/1", "wall_s", "load --device all, 1 paced instrument", "s") &&
    AddFigure("BM_LoadInstruments/2", "ratio_to_one", "load --device all, 2 against 1", "x") &&
    AddFigure("BM_LoadInstruments/4", "ratio_to_one", "load --device all, 4 against 1", "x", 1,
              kRatioTarget) &&
    AddFigure("BM_LoadInstruments/8", "ratio_to_one", "load --device all, 8 against 1", "x");

}  // namespace
}  // namespace vemrak::bench
