// The window as the user sees it, on a simulated instrument whose clock moves only by the
// driver's time-outs, with its dialogs and message boxes answered by the test.
#pragma once

#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/sim_backend.h"
#include "ui/main_form.h"
#include "ui/scripted_dialogs.h"

namespace vemrak::testing {

struct SimulatedWindow {
  ManualClock clock;
  sim::SimBackend instrument{clock};
  ft::ScopedBackend scope{instrument};
  ScriptedDialogs dialogs;
  TForm1 form{dialogs};
};

}  // namespace vemrak::testing
