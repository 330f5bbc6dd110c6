// What the machine has that decides whether a user can reach an FTDI chip: our udev rule, and the
// programs that take serial devices for themselves (ModemManager probes modems, brltty claims
// braille displays). Read below a root folder ("/" on a live machine), so that tests can use
// fixture trees.
#pragma once

#include <filesystem>
#include <string>

namespace vemrak {

inline constexpr char kUdevRuleName[] = "60-vemrak2-ftdi.rules";

struct DeskFacts {
  std::string udevRule;      // where udev finds our rule, "/usr/lib/udev/rules.d/60-..."; or empty
  std::string modemManager;  // the ModemManager program, when installed
  std::string brltty;        // the brltty program, when installed
};

DeskFacts ReadDeskFacts(const std::filesystem::path& root = "/");

}  // namespace vemrak
