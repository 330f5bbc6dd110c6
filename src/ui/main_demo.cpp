// vemrak2-loader-demo: the window on a simulated instrument that answers at the real line rate,
// so that a new user can see the loader appear and try every operation without hardware.
#include "platform/clock.h"
#include "sim/pacing.h"
#include "sim/sim_backend.h"
#include "ui/application.h"

using namespace std::chrono_literals;

// The latency timer that the real backend sets on the chip.
constexpr std::chrono::milliseconds kLatencyTimer{1ms};

int main(int argc, char** argv) {
  vemrak::SteadyClock clock;
  vemrak::sim::SimBackend instrument(clock);
  instrument.SetTrafficLogging(false);
  instrument.SetPacing(vemrak::sim::Pacing::Chip(kLatencyTimer));
  instrument.AddLoader();
  return RunLoaderApplication(argc, argv, &instrument);
}
