// One line of text per received request, for the server's command log and for people reading it.
#pragma once

#include <string>

#include "sim/simulated_loader.h"

namespace vemrak::sim {

// For example "write-pages key=1A2B3C4D start=0 count=3". The key is printed as its bytes in
// wire order (k0 first); a request the loader ignored ends with " ignored".
std::string FormatCommand(const ReceivedCommand& command);

}  // namespace vemrak::sim
