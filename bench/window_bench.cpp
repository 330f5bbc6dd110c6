// The window as a user leaves it: CPU use while it sits idle on the simulated instrument, and
// resident memory after a full load. Run each benchmark in a process of its own
// (--benchmark_filter), since the peak resident memory of a process never goes down.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"
#include "support/bench_main.h"
#include "support/offscreen_ui.h"
#include "support/process_stats.h"
#include "support/program_files.h"
#include "ui/main_form.h"

namespace vemrak::bench {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kLoaderSeed = 7;
// The demo's chip: the latency timer that the real backend sets.
constexpr std::chrono::milliseconds kDemoLatencyTimer{1ms};
constexpr std::chrono::seconds kSettle{1s};
constexpr std::chrono::seconds kIdleSpan{5s};

void RunEventLoop(std::chrono::milliseconds span) {
  QEventLoop loop;
  QTimer::singleShot(span, &loop, &QEventLoop::quit);
  loop.exec();
}

// Counts the events that reach the window's widgets, and the poll timer's ticks.
class WindowEvents final : public QObject {
 public:
  explicit WindowEvents(TForm1& form) : form_(form) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  ~WindowEvents() override { QCoreApplication::instance()->removeEventFilter(this); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == form_.Timer1 && event->type() == QEvent::Timer) ++ticks;
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (widget != nullptr && (widget == &form_ || form_.isAncestorOf(widget))) ++widgetEvents;
    return false;
  }

  long ticks = 0;
  long widgetEvents = 0;

 private:
  TForm1& form_;
};

enum class Idle { kPolling, kPollStopped, kBareEventLoop };

std::string IdleLabel(Idle idle) {
  switch (idle) {
    case Idle::kPolling:
      return "demo window offscreen, loader found and shown, poll running";
    case Idle::kPollStopped:
      return "demo window offscreen, loader found and shown, poll timer stopped";
    case Idle::kBareEventLoop:
      return "an event loop alone, no window: the floor";
  }
  return {};
}

// The demo window, offscreen: the simulated instrument answers at the line rate through a
// modelled chip, in real time, so that a tick sleeps while it waits as it would on the wire.
void BM_IdleWindow(benchmark::State& state, Idle idle) {
  OffscreenApplication();
  SteadyClock clock;
  sim::SimBackend instrument(clock);
  instrument.SetTrafficLogging(false);
  instrument.SetPacing(sim::Pacing::Chip(kDemoLatencyTimer));
  instrument.AddLoader(kLoaderSeed);
  const ft::ScopedBackend scope(instrument);
  AnsweringDialogs dialogs;
  TForm1 form(dialogs);
  if (idle == Idle::kBareEventLoop) {
    form.Timer1->stop();
  } else {
    form.show();
  }
  RunEventLoop(kSettle);
  if (idle != Idle::kBareEventLoop && !form.Button3->isEnabled()) {
    state.SkipWithError("the window did not find the simulated loader");
    return;
  }
  if (idle == Idle::kPollStopped) form.Timer1->stop();
  WindowEvents events(form);
  std::chrono::nanoseconds cpu{};
  std::chrono::duration<double> wall{};
  for (auto _ : state) {
    const auto cpuBefore = ProcessCpuTime();
    const auto wallBefore = std::chrono::steady_clock::now();
    RunEventLoop(kIdleSpan);
    wall += std::chrono::steady_clock::now() - wallBefore;
    cpu += ProcessCpuTime() - cpuBefore;
  }
  const double seconds = wall.count();
  state.counters["cpu_ms_per_s"] = std::chrono::duration<double, std::milli>(cpu).count() / seconds;
  state.counters["ticks_per_s"] = static_cast<double>(events.ticks) / seconds;
  state.counters["widget_events"] = static_cast<double>(events.widgetEvents);
  state.SetLabel(IdleLabel(idle) + "; " + std::to_string(kIdleSpan.count()) +
                 " s, process CPU (getrusage); " + std::to_string(events.widgetEvents) +
                 " events reached the window's widgets");
}

BENCHMARK_CAPTURE(BM_IdleWindow, poll_running, Idle::kPolling)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdleWindow, poll_stopped, Idle::kPollStopped)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_IdleWindow, bare_event_loop, Idle::kBareEventLoop)
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// "Load Files" of a full image through the window, its dialogs answered, on the simulated
// instrument answering at once.
void BM_WindowAfterLoad(benchmark::State& state) {
  const ProgramFiles& input = FullImageFiles(RowKind::kXyz, sim::kDefaultPageSize);
  OffscreenApplication();
  ManualClock clock;
  sim::SimBackend instrument(clock);
  instrument.SetTrafficLogging(false);
  instrument.AddLoader(kLoaderSeed);
  const ft::ScopedBackend scope(instrument);
  AnsweringDialogs dialogs;
  dialogs.files = input.paths;
  TForm1 form(dialogs);
  form.Timer1->stop();
  form.show();
  QCoreApplication::processEvents();
  form.Timer1Timer();
  const double before = static_cast<double>(ResidentBytes()) / kMiB;
  for (auto _ : state)
    form.Button3Click();
  QCoreApplication::processEvents();
  if (dialogs.writeErrors != 0 || !dialogs.errors.empty() || form.CGauge1->PercentDone() != 100) {
    state.SkipWithError("the load did not verify the full image");
    return;
  }
  state.counters["peak_rss_MiB"] = static_cast<double>(PeakResidentBytes()) / kMiB;
  state.counters["rss_before_load_MiB"] = before;
  char resident[64];
  std::snprintf(resident, sizeof resident, "%.1f MiB resident before the load", before);
  state.SetLabel("TForm1 offscreen, simulated instrument in the process, " + std::string(resident) +
                 "; " + input.Describe());
}

BENCHMARK(BM_WindowAfterLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

const bool kFigures = AddFigure("BM_IdleWindow/poll_running", "cpu_ms_per_s",
                                "Idle window, poll running", "ms CPU/s") &&
                      AddFigure("BM_IdleWindow/poll_stopped", "cpu_ms_per_s",
                                "Idle window between ticks (poll stopped)", "ms CPU/s", 1,
                                std::nullopt, "no more than the event loop alone") &&
                      AddFigure("BM_IdleWindow/bare_event_loop", "cpu_ms_per_s",
                                "Event loop alone (floor)", "ms CPU/s") &&
                      AddFigure("BM_WindowAfterLoad", "peak_rss_MiB",
                                "Window, peak resident after a full load", "MiB");

}  // namespace
}  // namespace vemrak::bench
