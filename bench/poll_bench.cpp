// One tick of the device poll: with the loader at index 0 and its identity already shown (the
// tick the window runs twice a second), and with no device at all. Measured in the core, in the
// window, and with the simulator's share told apart as for the load.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/poll/device_poll.h"
#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/sim_backend.h"
#include "support/bench_main.h"
#include "support/offscreen_ui.h"
#include "support/recorded_traffic.h"
#include "ui/main_form.h"

namespace vemrak::bench {
namespace {

constexpr std::uint32_t kLoaderSeed = 7;
constexpr double kMicro = 1e6;
constexpr double kTickTargetUs = 50;

enum class Attached { kLoader, kNothing };
enum class Side { kWithSimulator, kOurs, kSimulatorAlone };

// DoNotOptimize keeps the view calls and their arguments from being discarded, so a tick's work on
// the view still happens.
class NullView final : public PollView {
 public:
  void SetOperationsEnabled(bool enabled) override { benchmark::DoNotOptimize(enabled); }
  void SetVersionText(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
  void SetSerialText(const std::string& text) override { benchmark::DoNotOptimize(text.data()); }
};

std::string TickLabel(Attached attached) {
  return attached == Attached::kLoader
             ? "simulated loader at index 0, identity shown; greeting only"
             : "no FTDI device attached";
}

// The simulated instrument with what is attached, and a poll that has already run its first
// tick, so that the ticks measured are the ones repeated twice a second.
struct PolledInstrument {
  // The first tick runs here with the backend installed, so its discovery work is done before any
  // measured tick.
  explicit PolledInstrument(Attached attached) {
    backend.SetTrafficLogging(false);
    if (attached == Attached::kLoader) backend.AddLoader(kLoaderSeed);
    const ft::ScopedBackend scope(backend);
    poll.Tick(view);
  }
  // Members are built in declaration order: clock before backend, then link, commands and the poll
  // built on them.
  ManualClock clock;
  sim::SimBackend backend{clock};
  DeviceLink link;
  LoaderCommands commands{link};
  DevicePoll poll{link, commands};
  NullView view;
};

// This records a second tick, the repeated one, because the constructor already ran the first with
// logging off.
std::vector<sim::TrafficEntry> RecordTick(Attached attached) {
  PolledInstrument instrument(attached);
  instrument.backend.SetTrafficLogging(true);
  const ft::ScopedBackend scope(instrument.backend);
  instrument.poll.Tick(instrument.view);
  return instrument.backend.Traffic();
}

// This first checks that the initial tick found exactly what was attached: a ready loader at index
// 0, or nothing.
void BM_PollTick(benchmark::State& state, Attached attached, Side side) {
  PolledInstrument instrument(attached);
  const bool loaderShown = instrument.poll.DeviceReady() && instrument.poll.DeviceIndex() == 0;
  if (loaderShown != (attached == Attached::kLoader)) {
    state.SkipWithError("the first tick did not find what is attached");
    return;
  }
  const std::vector<sim::TrafficEntry> recording = RecordTick(attached);
  CannedBackend canned(recording);
  // The canned side routes our driver calls to the recording. The player always feeds the
  // simulator directly.
  ft::Backend& backend =
      side == Side::kOurs ? static_cast<ft::Backend&>(canned) : instrument.backend;
  const ft::ScopedBackend scope(backend);
  TrafficPlayer player(instrument.backend);
  for (auto _ : state) {
    // No poll runs on this side; only the simulator's handling of one tick's calls is timed.
    if (side == Side::kSimulatorAlone) {
      player.Play(recording);
      continue;
    }
    // Rewinding makes each tick replay the recording from its first call.
    canned.Rewind();
    instrument.poll.Tick(instrument.view);
    if (side == Side::kOurs && !canned.Faithful()) {
      state.SkipWithError("the tick left the recorded traffic");
      break;
    }
  }
  state.SetLabel(TickLabel(attached) + "; " + std::to_string(recording.size()) + " driver calls");
}

// Explicit names such as BM_PollTick/loader/ours are what the figures below refer to.
void Register(const char* name, Attached attached, Side side) {
  benchmark::RegisterBenchmark(name, BM_PollTick, attached, side)->Unit(benchmark::kMicrosecond);
}

// The lambda runs during static initialization, so these benchmarks exist before main runs them.
const bool kRegistered = [] {
  Register("BM_PollTick/loader/with_simulator", Attached::kLoader, Side::kWithSimulator);
  Register("BM_PollTick/loader/ours", Attached::kLoader, Side::kOurs);
  Register("BM_PollTick/loader/simulator_alone", Attached::kLoader, Side::kSimulatorAlone);
  Register("BM_PollTick/no_device/with_simulator", Attached::kNothing, Side::kWithSimulator);
  Register("BM_PollTick/no_device/ours", Attached::kNothing, Side::kOurs);
  return true;
}();

// The window's tick, Timer1Timer, with its buttons and fields, offscreen.
void BM_WindowTick(benchmark::State& state, Attached attached) {
  OffscreenApplication();
  ManualClock clock;
  sim::SimBackend backend(clock);
  backend.SetTrafficLogging(false);
  if (attached == Attached::kLoader) backend.AddLoader(kLoaderSeed);
  const ft::ScopedBackend scope(backend);
  AnsweringDialogs dialogs;
  TForm1 form(dialogs);
  // The timer is stopped and the tick is called by hand, so only the measured ticks run.
  form.Timer1->stop();
  form.show();
  form.Timer1Timer();
  // Button3 is enabled only when a loader was found, so it shows whether the first tick saw what
  // is attached.
  if (form.Button3->isEnabled() != (attached == Attached::kLoader)) {
    state.SkipWithError("the first tick did not find what is attached");
    return;
  }
  for (auto _ : state)
    form.Timer1Timer();
  state.SetLabel(TickLabel(attached) + "; the window offscreen, simulator included");
}

BENCHMARK_CAPTURE(BM_WindowTick, loader, Attached::kLoader)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowTick, no_device, Attached::kNothing)->Unit(benchmark::kMicrosecond);

// An empty counter with a scale of 1e6 reports CPU microseconds per tick.
const bool kFigures =
    AddFigure("BM_PollTick/loader/ours", "", "Poll tick, loader shown, our CPU", "µs", kMicro,
              kTickTargetUs) &&
    AddFigure("BM_PollTick/loader/with_simulator", "", "Poll tick, loader shown, with simulator",
              "µs", kMicro) &&
    AddFigure("BM_PollTick/loader/simulator_alone", "", "Simulator alone, one tick's traffic", "µs",
              kMicro) &&
    AddFigure("BM_WindowTick/loader", "", "Window tick, loader shown, with simulator", "µs", kMicro,
              kTickTargetUs) &&
    AddFigure("BM_PollTick/no_device/ours", "", "Poll tick, no device, our CPU", "µs", kMicro,
              kTickTargetUs) &&
    AddFigure("BM_WindowTick/no_device", "", "Window tick, no device", "µs", kMicro, kTickTargetUs);

}  // namespace
}  // namespace vemrak::bench
