// "Load Files" of a full image: our CPU time per page for the write and the read-back against
// the simulated instrument answering at once, the simulator's share of it, the window's gauge,
// and the load's duration with the wire and the USB-serial chip modelled on the simulated clock.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

#include <array>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/image/image_layout.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/memory_programming.h"
#include "core/programming/memory_reading.h"
#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"
#include "support/bench_main.h"
#include "support/offscreen_ui.h"
#include "support/process_stats.h"
#include "support/program_files.h"
#include "support/recorded_traffic.h"
#include "ui/main_form.h"

namespace vemrak::bench {
namespace {

using namespace std::chrono_literals;
using std::chrono::duration;
using std::chrono::nanoseconds;

constexpr std::uint32_t kLoaderSeed = 7;
constexpr double kMilli = 1e3;
constexpr double kMicro = 1e6;
constexpr double kPerPageTargetUs = 5;
// The gauge bench waits at most 50 turns of 10 ms each, about half a second, for the offscreen
// window to be exposed.
constexpr int kExposeTurns = 50;
constexpr std::chrono::milliseconds kExposeWait{10ms};

double Seconds(nanoseconds span) {
  return duration<double>(span).count();
}

// The simulated instrument, one loader at index 0, on a clock that moves only when it is told.
struct Instrument {
  // Logging and pacing are set before the loader is added. The loader that AddLoader returns then
  // gets the page size the generated files were made for.
  Instrument(std::uint16_t pageSize, const sim::Pacing& pacing, bool logging) {
    backend.SetTrafficLogging(logging);
    backend.SetPacing(pacing);
    backend.Loader(backend.AddLoader(kLoaderSeed)).SetPageSize(pageSize);
  }
  // The clock is declared before the backend because members are built in declaration order, and
  // the backend is constructed with this clock.
  ManualClock clock;
  sim::SimBackend backend{clock};
};

// Our side of the link, as the window holds it.
struct ProgramSide {
  // The order matters here: commands is built on link, and programming on both, so they must
  // follow them.
  DeviceLink link;
  LoaderCommands commands{link};
  MemoryProgramming programming{link, commands};
};

// Reads a clock of the caller's choice as each phase of a load begins.
class PhaseMarks final : public LoadObserver {
 public:
  // Any clock can be read: thread CPU time, simulated time or a count of driver calls. A phase
  // that is never reported reads 0.
  explicit PhaseMarks(std::function<std::int64_t()> now) : now_(std::move(now)) {}
  void OnPhase(LoadPhase phase) override { marks_[static_cast<std::size_t>(phase)] = now_(); }
  std::int64_t At(LoadPhase phase) const { return marks_[static_cast<std::size_t>(phase)]; }

 private:
  std::function<std::int64_t()> now_;
  std::array<std::int64_t, 3> marks_{};
};

// PhaseTotals and BM_Load take this count as nanoseconds.
std::int64_t CpuNow() {
  return ThreadCpuTime().count();
}

// The driver calls of one load of the full image, with where its write and read-back begin.
struct Recording {
  std::vector<sim::TrafficEntry> calls;
  std::size_t writeBegins = 0;
  std::size_t readBegins = 0;
};

// Results are cached per page size. The first call runs one real load against the simulator with
// logging on and keeps every driver call. The map never drops an entry, so the reference returned
// stays valid after later inserts.
const Recording& LoadRecording(std::uint16_t pageSize) {
  static std::map<std::uint16_t, Recording> recordings;
  auto found = recordings.find(pageSize);
  if (found != recordings.end()) return found->second;
  Instrument instrument(pageSize, sim::Pacing::Off(), true);
  const ft::ScopedBackend scope(instrument.backend);
  ProgramSide side;
  // Here the marks hold the traffic length at each phase, not a time. writeBegins and readBegins
  // are therefore indices into calls where the write and the read-back begin.
  PhaseMarks marks([&] { return static_cast<std::int64_t>(instrument.backend.Traffic().size()); });
  side.programming.LoadFiles(0, FullImageFiles(RowKind::kXyz, pageSize).paths, marks);
  Recording recording;
  recording.calls = instrument.backend.Traffic();
  recording.writeBegins = static_cast<std::size_t>(marks.At(LoadPhase::kWrite));
  recording.readBegins = static_cast<std::size_t>(marks.At(LoadPhase::kReadBack));
  return recordings.emplace(pageSize, std::move(recording)).first->second;
}

// Sums of CPU time over the iterations, reported per load and per page.
struct PhaseTotals {
  nanoseconds build{};
  nanoseconds write{};
  nanoseconds read{};

  // Splits one load at its marks. For example, start 0, write at 2 ms, read-back at 10 ms and end
  // at 18 ms give build 2 ms, write 8 ms and read 8 ms.
  void Add(const PhaseMarks& marks, std::int64_t start, std::int64_t end) {
    build += nanoseconds(marks.At(LoadPhase::kWrite) - start);
    write += nanoseconds(marks.At(LoadPhase::kReadBack) - marks.At(LoadPhase::kWrite));
    read += nanoseconds(end - marks.At(LoadPhase::kReadBack));
  }

  void Report(benchmark::State& state, std::uint64_t pages, bool withBuild) const {
    const auto average = benchmark::Counter::kAvgIterations;
    // Seconds times 1e6 over the page count is microseconds per page, and kAvgIterations then
    // divides by the iterations. For example, 8 ms of write over 2048 pages gives about 3.9 µs.
    const double perPage = kMicro / static_cast<double>(pages);
    // The simulator-alone side has no build to measure, so its caller passes false.
    if (withBuild)
      state.counters["build_ms"] = benchmark::Counter(Seconds(build) * kMilli, average);
    state.counters["write_us_per_page"] = benchmark::Counter(Seconds(write) * perPage, average);
    state.counters["read_us_per_page"] = benchmark::Counter(Seconds(read) * perPage, average);
  }
};

std::string LoadLabel(const ProgramFiles& input) {
  // The page count is the image size divided by the page size; for example, 524288 bytes at page
  // 256 is 2048 pages.
  return input.Describe() + "; " + Grouped(input.imageBytes / input.pageSize) + " pages";
}

enum class Side { kWithSimulator, kOurs, kSimulatorAlone };

std::string SideNote(Side side) {
  switch (side) {
    case Side::kWithSimulator:
      return "; simulator answering at once";
    case Side::kOurs:
      return "; the simulator's recorded answers, copied in";
    case Side::kSimulatorAlone:
      return "; the load's recorded driver calls played into the simulator";
  }
  // Only reached for a value outside the three enumerators.
  return {};
}

// Both the verified status and the image size the generated files call for are required.
bool Verified(const LoadOutcome& outcome, const ProgramFiles& input) {
  return outcome.status == LoadOutcome::Status::kVerified && outcome.imageSize == input.imageBytes;
}

// Three ways of timing the same recorded load: our code against the live simulator, our code
// against canned answers, or only the simulator fed the recorded calls.
void BM_Load(benchmark::State& state, Side side) {
  const auto pageSize = static_cast<std::uint16_t>(state.range(0));
  const ProgramFiles& input = FullImageFiles(RowKind::kXyz, pageSize);
  const Recording& recording = LoadRecording(pageSize);
  const std::uint64_t pages = input.imageBytes / pageSize;
  state.SetLabel(LoadLabel(input) + SideNote(side));
  PhaseTotals totals;
  // The canned backend is built once over the recording and rewound before each load.
  CannedBackend canned(recording.calls);
  const std::span<const sim::TrafficEntry> calls(recording.calls);

  for (auto _ : state) {
    // A fresh instrument and program side are built each iteration with timing paused, so only the
    // load itself is timed.
    state.PauseTiming();
    auto instrument = std::make_unique<Instrument>(pageSize, sim::Pacing::Off(), false);
    ft::Backend& backend =
        side == Side::kOurs ? static_cast<ft::Backend&>(canned) : instrument->backend;
    const ft::ScopedBackend scope(backend);
    canned.Rewind();
    ProgramSide program;
    state.ResumeTiming();

    // The calls before the write are played first, outside the CPU marks. Only the write and
    // read-back parts are added to the totals, although the wall time includes all three.
    if (side == Side::kSimulatorAlone) {
      TrafficPlayer player(instrument->backend);
      player.Play(calls.first(recording.writeBegins));
      const std::int64_t start = CpuNow();
      player.Play(
          calls.subspan(recording.writeBegins, recording.readBegins - recording.writeBegins));
      const std::int64_t middle = CpuNow();
      player.Play(calls.subspan(recording.readBegins));
      const std::int64_t end = CpuNow();
      totals.write += nanoseconds(middle - start);
      totals.read += nanoseconds(end - middle);
      // Skipping the rest also skips the verification and totals.Add, because no load outcome
      // exists on this side.
      continue;
    }

    // Unlike the recording, these marks read thread CPU time at each phase.
    PhaseMarks marks(CpuNow);
    const std::int64_t start = CpuNow();
    const LoadOutcome outcome = program.programming.LoadFiles(0, input.paths, marks);
    const std::int64_t end = CpuNow();
    // On the canned side, the backend must also report Faithful; otherwise the times would not be
    // those of the recorded load.
    if (!Verified(outcome, input) || (side == Side::kOurs && !canned.Faithful())) {
      state.SkipWithError("the load did not verify the full image");
      break;
    }
    totals.Add(marks, start, end);
  }
  totals.Report(state, pages, side != Side::kSimulatorAlone);
}

BENCHMARK_CAPTURE(BM_Load, with_simulator, Side::kWithSimulator)
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, ours, Side::kOurs)
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, simulator_alone, Side::kSimulatorAlone)
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Unit(benchmark::kMillisecond);

// Counts the paints that reach a widget.
class PaintCounter final : public QObject {
 public:
  // Returning false lets each paint go on to the gauge, so counting does not change what is drawn.
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  long paints = 0;
};

// The window's gauge through one direction of a transfer: it repaints at every new percent.
void BM_GaugeSweep(benchmark::State& state) {
  OffscreenApplication();
  AnsweringDialogs dialogs;
  TForm1 form(dialogs);
  // The timer is stopped so that its ticks do not run while events are processed during the
  // measure.
  form.Timer1->stop();
  form.show();
  // Paints reach only an exposed window, so the events are pumped until exposure; without it the
  // sweep would count no paints.
  for (int turn = 0; turn < kExposeTurns && !form.windowHandle()->isExposed(); ++turn)
    QCoreApplication::processEvents(QEventLoop::AllEvents, kExposeWait.count());
  if (!form.windowHandle()->isExposed()) {
    state.SkipWithError("the window was not exposed");
    return;
  }
  PaintCounter counter;
  form.CGauge1->installEventFilter(&counter);
  const long pages = static_cast<long>(state.range(0));
  for (auto _ : state) {
    // Each sweep restarts at 0 with the maximum set to pages, then steps one page at a time as a
    // transfer would.
    form.CGauge1->SetProgress(0);
    form.CGauge1->SetMaxValue(pages);
    for (long page = 0; page < pages; ++page)
      form.CGauge1->SetProgress(form.CGauge1->Progress() + 1);
  }
  const long sweeps = static_cast<long>(state.iterations());
  // The guard avoids dividing by zero when no iteration ran.
  state.SetLabel("the window's gauge, offscreen, 0 to " + std::to_string(pages) + " pages, " +
                 std::to_string(sweeps > 0 ? counter.paints / sweeps : 0) + " paints a sweep");
  // A rate of pages over 1e6 per second, inverted, is microseconds per page. For example, 2048
  // pages in 4 ms gives about 1.95 µs.
  state.counters["us_per_page"] = benchmark::Counter(
      static_cast<double>(pages) / kMicro,
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_GaugeSweep)->ArgName("pages")->Arg(2048)->Arg(128)->Unit(benchmark::kMillisecond);

// The same load with the bytes at the line rate and, for the chip, its latency timer and USB
// frames; the figures are simulated seconds.
void BM_ModelledLoad(benchmark::State& state, sim::Pacing pacing) {
  const auto pageSize = static_cast<std::uint16_t>(state.range(0));
  const ProgramFiles& input = FullImageFiles(RowKind::kXyz, pageSize);
  state.SetLabel(LoadLabel(input));
  nanoseconds total{};
  nanoseconds write{};
  nanoseconds read{};
  for (auto _ : state) {
    // A new instrument each iteration restarts the simulated clock, so Elapsed is the simulated
    // time of this load alone.
    Instrument instrument(pageSize, pacing, false);
    const ft::ScopedBackend scope(instrument.backend);
    ProgramSide program;
    // The marks here read the simulated clock, which later steps treat as nanoseconds.
    PhaseMarks marks([&] { return instrument.clock.Elapsed().count(); });
    const LoadOutcome outcome = program.programming.LoadFiles(0, input.paths, marks);
    if (!Verified(outcome, input)) {
      state.SkipWithError("the load did not verify the full image");
      break;
    }
    total += instrument.clock.Elapsed();
    write += nanoseconds(marks.At(LoadPhase::kReadBack) - marks.At(LoadPhase::kWrite));
    // The read-back runs from its mark to the end of the load on the simulated clock.
    read += instrument.clock.Elapsed() - nanoseconds(marks.At(LoadPhase::kReadBack));
  }
  const auto average = benchmark::Counter::kAvgIterations;
  // The wire limit is the image's bytes at the line rate, counted once for the write and once for
  // the read-back.
  const nanoseconds wire = sim::ByteTime(kBaudRate) * 2 * input.imageBytes;
  state.counters["total_s"] = benchmark::Counter(Seconds(total), average);
  state.counters["write_s"] = benchmark::Counter(Seconds(write), average);
  state.counters["read_s"] = benchmark::Counter(Seconds(read), average);
  state.counters["wire_limit_s"] = Seconds(wire);
  // The ratio shows how many times the bare wire time the modelled load takes.
  state.counters["x_wire_limit"] = benchmark::Counter(Seconds(total) / Seconds(wire), average);
}

// Each pacing runs a single iteration per page size, and the counters are simulated seconds rather
// than measured time.
BENCHMARK_CAPTURE(BM_ModelledLoad, line_rate_only, sim::Pacing::LineRateOnly())
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelledLoad, chip_latency_1ms, sim::Pacing::Chip(1ms))
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ModelledLoad, chip_latency_16ms, sim::Pacing::Chip(16ms))
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// A load with --skip-same into an instrument that already holds the image: one read-back and
// no write. The figures are simulated seconds, on the chip with the real backend's 1 ms timer.
void BM_ModelledSkipSame(benchmark::State& state) {
  const auto pageSize = static_cast<std::uint16_t>(state.range(0));
  const ProgramFiles& input = FullImageFiles(RowKind::kXyz, pageSize);
  state.SetLabel(LoadLabel(input));
  nanoseconds total{};
  for (auto _ : state) {
    Instrument instrument(pageSize, sim::Pacing::Chip(1ms), false);
    const ft::ScopedBackend scope(instrument.backend);
    ProgramSide program;
    // A plain LoadObserver is passed, so this load records no phases.
    LoadObserver quiet;
    if (!Verified(program.programming.LoadFiles(0, input.paths, quiet), input)) {
      state.SkipWithError("the load did not verify the full image");
      break;
    }
    // The first load only fills the instrument. Its simulated time is subtracted, so total counts
    // just the read-back that follows.
    const nanoseconds loaded = instrument.clock.Elapsed();
    MemoryReading reading(program.link, program.commands);
    const VerifyOutcome outcome = reading.Verify(0, input.paths);
    // The instrument must hold the whole image unchanged, or this is not the case being measured.
    if (outcome.difference.differs || !outcome.read.complete) {
      state.SkipWithError("the image did not read back equal");
      break;
    }
    total += instrument.clock.Elapsed() - loaded;
  }
  state.counters["total_s"] =
      benchmark::Counter(Seconds(total), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_ModelledSkipSame)
    ->ArgName("page")
    ->Arg(256)
    ->Arg(4096)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Only our side carries the per-page target; the with-simulator and simulator-alone rows are shown
// for comparison.
bool AddLoadFigures(const std::string& page) {
  const std::string ours = "BM_Load/ours/page:" + page;
  const std::string total = "BM_Load/with_simulator/page:" + page;
  const std::string alone = "BM_Load/simulator_alone/page:" + page;
  const std::string at = " (page " + page + ")";
  return AddFigure(ours, "write_us_per_page", "Load, write, our CPU per page" + at, "µs", 1,
                   kPerPageTargetUs) &&
         AddFigure(ours, "read_us_per_page", "Load, read-back, our CPU per page" + at, "µs", 1,
                   kPerPageTargetUs) &&
         AddFigure(total, "write_us_per_page", "Load, write, with simulator, per page" + at,
                   "µs") &&
         AddFigure(total, "read_us_per_page", "Load, read-back, with simulator, per page" + at,
                   "µs") &&
         AddFigure(alone, "write_us_per_page", "Simulator alone, write, per page" + at, "µs") &&
         AddFigure(alone, "read_us_per_page", "Simulator alone, read-back, per page" + at, "µs");
}

bool AddModelledFigures(const std::string& pacing, const std::string& title) {
  // The limit is computed once for the full image at kMaxImageBytes and attached as a note to each
  // figure.
  char limit[64];
  std::snprintf(limit, sizeof limit, "wire limit %.2f s",
                Seconds(sim::ByteTime(kBaudRate) * 2 * kMaxImageBytes));
  for (const std::string page : {"256", "4096"}) {
    AddFigure("BM_ModelledLoad/" + pacing + "/page:" + page, "total_s",
              "Load time, " + title + " (page " + page + ")", "s", 1, std::nullopt, limit);
  }
  // The AddFigure results inside the loop are not checked; this always returns true.
  return true;
}

const bool kFigures =
    AddLoadFigures("256") && AddLoadFigures("4096") &&
    AddFigure("BM_GaugeSweep/pages:2048", "us_per_page", "Window gauge, CPU per page (2048 pages)",
              "µs") &&
    AddFigure("BM_GaugeSweep/pages:128", "us_per_page", "Window gauge, CPU per page (128 pages)",
              "µs") &&
    AddModelledFigures("line_rate_only", "line rate only") &&
    AddModelledFigures("chip_latency_1ms", "chip, latency timer 1 ms") &&
    AddModelledFigures("chip_latency_16ms", "chip, latency timer 16 ms") &&
    AddFigure("BM_ModelledSkipSame/page:256", "total_s",
              "load --skip-same of an unchanged instrument, chip 1 ms (page 256)", "s") &&
    AddFigure("BM_ModelledSkipSame/page:4096", "total_s",
              "load --skip-same of an unchanged instrument, chip 1 ms (page 4096)", "s");

}  // namespace
}  // namespace vemrak::bench
