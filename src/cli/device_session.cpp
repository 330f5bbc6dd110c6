/*
 * Helpers shared by device commands: the serial text, a one-line loader report written to a given
 * stream, subcommands carrying the global-options footer, and a --device option taking a plain
 * index.
 */
#include "cli/device_session.h"

#include <iostream>
#include <limits>

namespace vemrak::cli {
namespace {

constexpr char kGlobalOptionsFooter[] =
    "The device commands also take the global options --simulate and --simulate-fault; see "
    "'vemrak2 --help'.";

}  // namespace

std::string SerialText(const std::string& serial) {
  return serial.empty() ? "(none reported)" : serial;
}

void PrintLoader(const FoundLoader& loader, std::ostream& out) {
  out << "Loader on FTDI device " << loader.index << ": serial "
      << SerialText(loader.identity.serial) << ", version " << loader.identity.version << "\n";
}

CLI::App* AddDeviceCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(kGlobalOptionsFooter);
  return command;
}

// CLI::Range rejects negative values while parsing, so a given device index is 0 or more.
void AddDeviceOption(CLI::App& command, std::optional<int>& device) {
  command
      .add_option("--device", device,
                  "FTDI device index, as 'vemrak2 devices' lists them; without it, the first "
                  "device whose loader answers")
      ->check(CLI::Range(0, std::numeric_limits<int>::max()));
}

}  // namespace vemrak::cli
