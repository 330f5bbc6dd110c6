// The command-line tool as a user runs it: `vemrak2 image build -o IMAGE FILE...` on program
// files that fill the image, in a process of its own, with its peak resident memory and CPU time
// as the system accounts them to the child (wait4).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "support/bench_main.h"
#include "support/process_stats.h"
#include "support/program_files.h"
#include "support/tool_run.h"

namespace vemrak::bench {
namespace {

constexpr std::uint16_t kToolPageSize = 256;
constexpr double kMilli = 1e3;
constexpr double kPeakTargetMiB = 32;

void BM_CliImageBuild(benchmark::State& state, RowKind kind) {
  const ProgramFiles& input = FullImageFiles(kind, kToolPageSize);
  const std::filesystem::path image =
      std::filesystem::path(input.paths.front()).parent_path() / "image.bin";
  std::vector<std::string> arguments{"image", "build", "-o", image.string()};
  arguments.insert(arguments.end(), input.paths.begin(), input.paths.end());
  double peakMiB = 0;
  std::chrono::microseconds cpu{};
  for (auto _ : state) {
    const ChildRun run = RunTool(VEMRAK_CLI_BINARY, arguments);
    if (!run.ok || std::filesystem::file_size(image) != input.imageBytes) {
      state.SkipWithError("vemrak2 image build failed");
      return;
    }
    peakMiB = std::max(peakMiB, run.peakMiB);
    cpu += run.cpu;
  }
  state.counters["peak_rss_MiB"] = peakMiB;
  state.counters["child_cpu_ms"] = benchmark::Counter(
      std::chrono::duration<double>(cpu).count() * kMilli, benchmark::Counter::kAvgIterations);
  state.SetLabel("vemrak2 image build; " + input.Describe());
}

BENCHMARK_CAPTURE(BM_CliImageBuild, xyz, RowKind::kXyz)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CliImageBuild, abmn, RowKind::kAbmn)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The same process doing nothing but print its help: what the program costs before any image.
void BM_CliHelp(benchmark::State& state) {
  double peakMiB = 0;
  for (auto _ : state) {
    const ChildRun run = RunTool(VEMRAK_CLI_BINARY, {"--help"});
    if (!run.ok) {
      state.SkipWithError("vemrak2 --help failed");
      return;
    }
    peakMiB = std::max(peakMiB, run.peakMiB);
  }
  state.counters["peak_rss_MiB"] = peakMiB;
  state.SetLabel("vemrak2 --help");
}

BENCHMARK(BM_CliHelp)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

const bool kFigures =
    AddFigure("BM_CliImageBuild/xyz", "peak_rss_MiB", "vemrak2 image build, peak resident (X Y Z)",
              "MiB", 1, kPeakTargetMiB) &&
    AddFigure("BM_CliImageBuild/abmn", "peak_rss_MiB",
              "vemrak2 image build, peak resident (A B M N)", "MiB", 1, kPeakTargetMiB) &&
    AddFigure("BM_CliImageBuild/xyz", "child_cpu_ms", "vemrak2 image build, process CPU (X Y Z)",
              "ms") &&
    AddFigure("BM_CliHelp", "peak_rss_MiB", "vemrak2 --help, peak resident (baseline)", "MiB");

}  // namespace
}  // namespace vemrak::bench
