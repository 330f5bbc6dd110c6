// Making and checking a survey program that fills the instrument's memory: "vemrak2 sequence"
// (the rows, their grouping by injection, the file's text) and "vemrak2 check" on the result
// (every row read, the measurement checks, the arrays recognised).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/image/program_check.h"
#include "core/image/program_text.h"
#include "core/survey/electrode_arrays.h"
#include "support/bench_main.h"
#include "support/program_files.h"

namespace vemrak::bench {
namespace {

constexpr int kElectrodes = 255;
constexpr double kSpacing = 2.5;
constexpr double kNoLimit = 1e300;

// Dipole-dipole with reciprocals on 255 electrodes, a = 1-12 and n = 1-49: 130,038 rows, as many
// as fit beside the points.
survey::SequencePlan FullPlan() {
  survey::SequencePlan plan{survey::ArrayKind::kDipoleDipole, kElectrodes, {}, {}, 0, true};
  for (int a = 1; a <= 12; ++a)
    plan.a.push_back(a);
  for (int n = 1; n <= 49; ++n)
    plan.n.push_back(n);
  return plan;
}

std::string FullProgram() {
  std::vector<ProgramPoint> points;
  for (int k = 1; k <= kElectrodes; ++k)
    points.push_back({k, {kSpacing * (k - 1), 0.0, 0.0}});
  return ProgramText({"benchmark"}, survey::GenerateSequence(FullPlan()), points);
}

void BM_Sequence(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = FullProgram();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetLabel("dipole-dipole, 255 electrodes, 130,038 rows, " + Grouped(bytes) + " bytes");
}

void BM_CheckSurvey(benchmark::State& state) {
  const std::string text = FullProgram();
  for (auto _ : state) {
    // Its deepest levels have factors far beyond the default limit, which is no concern here.
    const FileCheck check = CheckProgramText("FULL.SWI", text, {kNoLimit});
    if (!check.findings.empty() || check.survey.measurements != 130'038) {
      state.SkipWithError("the generated program drew findings");
      return;
    }
    benchmark::DoNotOptimize(check.survey.arrays.groups.data());
  }
  state.SetLabel("the same program: syntax, measurement checks, arrays recognised");
}

BENCHMARK(BM_Sequence)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckSurvey)->Unit(benchmark::kMillisecond);

constexpr double kMilliseconds = 1e3;
constexpr double kTargetMs = 100;

const bool kFigures =
    AddFigure("BM_Sequence", "", "sequence: a program that fills the memory (CPU)", "ms",
              kMilliseconds, kTargetMs) &&
    AddFigure("BM_CheckSurvey", "", "check of that program (CPU)", "ms", kMilliseconds, kTargetMs);

}  // namespace
}  // namespace vemrak::bench
