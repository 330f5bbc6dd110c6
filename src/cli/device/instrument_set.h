// The instruments of a set that --device names (given several times, or "all"), found as
// 'vemrak2 devices' finds them, each with the name under which a run for it alone reaches it.
#pragma once

#include <string>
#include <vector>

#include "cli/device/device_backend.h"
#include "cli/device/device_selector.h"
#include "cli/device/device_session.h"

namespace vemrak::cli {

struct Instrument {
  int index = -1;
  std::string serial;  // as tables show it: "device N" where the loader did not tell it
  bool serialKnown = false;
  std::string device;   // as the instrument's own run takes --device
  std::string problem;  // why it cannot run at all; empty when it can
};

// A device that --device all considered and left out: another program holds it, or no loader
// answered on it.
struct LeftOutDevice {
  int index = -1;
  DeviceNames names;     // its names for --device
  std::string why;       // "held by another program", "no loader answered"
  std::string sentence;  // what the command says of it
};

struct InstrumentSet {
  std::vector<Instrument> instruments;
  std::vector<LeftOutDevice> leftOut;
};

// A name that matches no device throws CommandFailure before anything is written; a named device
// whose loader does not answer stays in the set as an instrument with its problem. Throws
// CommandFailure when no instrument is found.
InstrumentSet FindInstrumentSet(const BackendChoice& choice, const DeviceSet& devices);

}  // namespace vemrak::cli
