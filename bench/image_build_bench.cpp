// Building a full memory image from program files: both passes (counting, then converting),
// reading the files included, as the load and the command-line tool run it.
#include <benchmark/benchmark.h>

#include <exception>
#include <string>

#include "core/image/image_layout.h"
#include "core/image/memory_image.h"
#include "platform/rtl/memory_stream.h"
#include "support/bench_main.h"
#include "support/program_files.h"

namespace vemrak::bench {
namespace {

// Each iteration builds the whole image into a fresh in-memory stream, so no file is written and
// the iteration time is the cost of one image.
void BM_BuildImage(benchmark::State& state, RowKind kind) {
  const ProgramFiles& input = FullImageFiles(kind, kOfflinePageSize);
  state.SetLabel(input.Describe());
  for (auto _ : state) {
    rtl::TMemoryStream stream;
    try {
      // The page size reaches the build through a callable rather than as a value.
      BuildMemoryImage([] { return kOfflinePageSize; }, stream, input.paths);
    } catch (const std::exception& error) {
      state.SkipWithError(error.what());
      break;
    }
    // Any size other than kMaxImageBytes means the files did not fill the image, so the run stops
    // instead of timing a partial image.
    if (stream.Size() != kMaxImageBytes) {
      state.SkipWithError("the image is not full");
      break;
    }
    benchmark::DoNotOptimize(stream.Bytes().data());
  }
  // The rate flag multiplies by the iterations and divides by the time. For example, 3 MB of text
  // at 20 ms an image reports 150 MB/s.
  state.counters["text_MBps"] = benchmark::Counter(static_cast<double>(input.textBytes) / 1e6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK_CAPTURE(BM_BuildImage, xyz, RowKind::kXyz)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuildImage, abmn, RowKind::kAbmn)->Unit(benchmark::kMillisecond);

constexpr double kMilliseconds = 1e3;
constexpr double kBuildTargetMs = 30;

// An empty counter makes the table use CPU seconds per iteration, and the scale of 1e3 turns that
// into milliseconds.
const bool kFigures =
    AddFigure("BM_BuildImage/xyz", "", "Image build, X Y Z rows (CPU per image)", "ms",
              kMilliseconds, kBuildTargetMs) &&
    AddFigure("BM_BuildImage/xyz", "text_MBps", "Image build, X Y Z rows (text rate)", "MB/s") &&
    AddFigure("BM_BuildImage/abmn", "", "Image build, A B M N rows (CPU per image)", "ms",
              kMilliseconds, kBuildTargetMs) &&
    AddFigure("BM_BuildImage/abmn", "text_MBps", "Image build, A B M N rows (text rate)", "MB/s");

}  // namespace
}  // namespace vemrak::bench
