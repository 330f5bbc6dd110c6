// The simulated instrument's memory kept in a file between runs, so that a load and a later
// listing or verification in another run see the same instrument, as with a real one.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "sim/simulated_loader.h"

namespace vemrak::sim {

// $XDG_STATE_HOME/vemrak2/simulated-instrument.bin, or ~/.local/state/... without it; empty
// when neither that nor $HOME is set.
std::string DefaultStatePath();

// The state file of instrument `instrument` of several: `path` itself for instrument 0, for the
// others the same name with "-K" before its extension ("simulated-instrument-2.bin").
std::string InstrumentStatePath(const std::string& path, std::size_t instrument);

// Fills the loader's memory from `path`; a file that does not exist leaves it erased. Throws
// std::runtime_error naming the file and how to start afresh when it cannot be read or is not
// a memory of kMemoryBytes.
void LoadState(const std::string& path, SimulatedLoader& loader);

// Replaces `path` with the loader's memory at once (a new file renamed over the old one), making
// its folder when needed. Throws std::runtime_error naming the file when that fails.
void SaveState(const std::string& path, const SimulatedLoader& loader);

// Keeps the state file to one program at a time while it lives (a lock file beside it), so that
// a second program cannot silently undo what the first one loaded when it saves at its end.
class StateLock {
 public:
  // Throws std::runtime_error naming the program and pid that hold `path`, or why the lock file
  // cannot be made.
  explicit StateLock(const std::string& path);
  ~StateLock();
  StateLock(const StateLock&) = delete;
  StateLock& operator=(const StateLock&) = delete;

 private:
  struct Held;
  std::unique_ptr<Held> held_;
};

}  // namespace vemrak::sim
