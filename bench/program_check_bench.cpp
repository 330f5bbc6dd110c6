// Checking program files as a load does before it sends anything: every file read whole and
// every row converted and looked at, for files that fill the instrument's memory.
#include <benchmark/benchmark.h>

#include <string>

#include "core/image/memory_image.h"
#include "core/image/program_check.h"
#include "support/bench_main.h"
#include "support/program_files.h"

namespace vemrak::bench {
namespace {

void BM_CheckFiles(benchmark::State& state, RowKind kind) {
  const ProgramFiles& input = FullImageFiles(kind, kOfflinePageSize);
  state.SetLabel(input.Describe());
  for (auto _ : state) {
    for (const std::string& path : input.paths) {
      const FileCheck check = CheckProgramFile(path);
      if (check.HasErrors()) {
        state.SkipWithError("a generated file has errors");
        return;
      }
      benchmark::DoNotOptimize(check.findings.data());
    }
  }
  state.counters["text_MBps"] = benchmark::Counter(static_cast<double>(input.textBytes) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_CheckFiles, xyz, RowKind::kXyz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CheckFiles, abmn, RowKind::kAbmn)->Unit(benchmark::kMillisecond);

constexpr double kMilliseconds = 1e3;
// The check runs before every load from the tool; it should cost no more than the build itself.
constexpr double kCheckTargetMs = 30;

const bool kFigures =
    AddFigure("BM_CheckFiles/xyz", "", "Check before a load, X Y Z rows (CPU per image)", "ms",
              kMilliseconds, kCheckTargetMs) &&
    AddFigure("BM_CheckFiles/abmn", "", "Check before a load, A B M N rows (CPU per image)", "ms",
              kMilliseconds, kCheckTargetMs);

}  // namespace
}  // namespace vemrak::bench
