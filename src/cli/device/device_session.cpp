#include "cli/device/device_session.h"

#include <iostream>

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

std::optional<DeviceSelector> SelectorOf(const DeviceOption& option) {
  if (!option) return std::nullopt;
  std::string problem;
  return ParseDeviceSelector(*option, problem);
}

void AddDeviceOption(CLI::App& command, DeviceOption& device) {
  command
      .add_option("--device", device,
                  "The device: its index as 'vemrak2 devices' lists them, serial:XXXX (the "
                  "instrument's serial number, S/N), ftdi:XXXX (the FTDI chip's USB serial "
                  "string) or usb:BUS-PORT.PORT (the USB socket); without it, the first device "
                  "whose loader answers")
      ->check(CLI::Validator(
          [](const std::string& text) {
            std::string problem;
            return ParseDeviceSelector(text, problem) ? std::string() : problem;
          },
          "INDEX|serial:S/N|ftdi:SERIAL|usb:BUS-PORT"));
}

}  // namespace vemrak::cli
