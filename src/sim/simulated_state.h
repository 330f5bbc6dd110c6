// The simulated instrument's memory kept in a file between runs, so that a load and a later
// listing or verification in another run see the same instrument, as with a real one.
#pragma once

#include <string>

#include "sim/simulated_loader.h"

namespace vemrak::sim {

// $XDG_STATE_HOME/vemrak2/simulated-instrument.bin, or ~/.local/state/... without it; empty
// when neither that nor $HOME is set.
std::string DefaultStatePath();

// Fills the loader's memory from `path`; a file that does not exist leaves it erased. Throws
// std::runtime_error naming the file and how to start afresh when it cannot be read or is not
// a memory of kMemoryBytes.
void LoadState(const std::string& path, SimulatedLoader& loader);

// Replaces `path` with the loader's memory at once (a new file renamed over the old one), making
// its folder when needed. Throws std::runtime_error naming the file when that fails.
void SaveState(const std::string& path, const SimulatedLoader& loader);

}  // namespace vemrak::sim
