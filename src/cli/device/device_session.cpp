/*
 * Gives every device command its shared pieces: a subcommand with the global-options footer, the
 * --device option for one device or for a set, and the lines that announce a found loader. Each
 * --device text is checked by ParseDeviceSelector while the line is parsed, so SelectorOf can
 * parse it again later and drop the problem text. The set options depend on ThisInstrumentChild:
 * in a run started for one instrument of a set, the set counts as that one handed-over device, and
 * --expect is not refused.
 */
#include "cli/device/device_session.h"

#include <algorithm>
#include <iostream>

#include "cli/device/instrument_child.h"

namespace vemrak::cli {
namespace {

// More instruments than a crew would ever set up at once; --expect beyond is a typing slip.
constexpr int kMostInstruments = 127;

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

// The serial name comes first because an index shifts when devices are re-plugged; loader index 2
// with serial 1962042A gives "serial:1962042A", and with an empty serial it gives "2".
std::string DeviceName(const FoundLoader& loader) {
  return loader.identity.serial.empty() ? std::to_string(loader.index)
                                        : "serial:" + loader.identity.serial;
}

CLI::App* AddDeviceCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(kGlobalOptionsFooter);
  return command;
}

// Gives nothing both for an unset option and for text that does not parse; the parse's problem
// text is dropped here, since the option's check has already reported it.
std::optional<DeviceSelector> SelectorOf(const DeviceOption& option) {
  if (!option) return std::nullopt;
  std::string problem;
  return ParseDeviceSelector(*option, problem);
}

namespace {

// allowAll lets the literal "all" through for the set option only. CLI11 takes an empty returned
// string as success and a non-empty one as the error message, so the parse's problem becomes the
// usage error.
CLI::Validator SelectorValidator(bool allowAll) {
  return CLI::Validator(
      [allowAll](const std::string& text) {
        if (allowAll && text == kAllDevices) return std::string();
        std::string problem;
        return ParseDeviceSelector(text, problem) ? std::string() : problem;
      },
      "");
}

}  // namespace

void AddDeviceSetOption(CLI::App& command, DeviceSet& devices) {
  command
      .add_option("--device", devices.names,
                  "The device: its index as 'vemrak2 devices' lists them, serial:XXXX (the "
                  "instrument's serial number, S/N), ftdi:XXXX (the FTDI chip's USB serial "
                  "string) or usb:BUS-PORT.PORT (the USB socket); without it, the first device "
                  "whose loader answers. Repeat it to name a set of instruments, or give 'all' "
                  "for every device whose loader answers: each instrument then runs on its own, "
                  "side by side, with a bar each and a table at the end")
      ->check(SelectorValidator(true))
      ->type_name("INDEX|serial:S/N|ftdi:SERIAL|usb:BUS-PORT|all")
      ->allow_extra_args(false);
  command
      .add_option("--expect", devices.expect,
                  "With a set of instruments: refuse to run, before anything is written, when "
                  "fewer than N loaders answer")
      ->check(CLI::Range(1, kMostInstruments))
      ->type_name("N");
  // Runs after the whole line is parsed, so --expect is judged against every --device given, in
  // whatever order they came. A child run is exempt because SeveralDevices is false there whatever
  // was given.
  command.parse_complete_callback([&devices] {
    if (devices.expect && !SeveralDevices(devices) && !ThisInstrumentChild())
      throw CLI::ValidationError("--expect",
                                 "goes with a set of instruments: --device all, or --device "
                                 "given more than once");
  });
}

// True for two or more --device values, or for "all" given even once; "--device all" alone counts
// as several.
bool SeveralDevices(const DeviceSet& devices) {
  if (ThisInstrumentChild()) return false;
  return devices.names.size() > 1 ||
         std::find(devices.names.begin(), devices.names.end(), kAllDevices) != devices.names.end();
}

// In a child run the handed-over device wins over whatever --device holds; otherwise the first
// given name is taken and any further names are ignored here.
DeviceOption OneDevice(const DeviceSet& devices) {
  if (const auto& child = ThisInstrumentChild()) return child->device;
  if (devices.names.empty()) return std::nullopt;
  return devices.names.front();
}

void AddDeviceOption(CLI::App& command, DeviceOption& device) {
  command
      .add_option("--device", device,
                  "The device: its index as 'vemrak2 devices' lists them, serial:XXXX (the "
                  "instrument's serial number, S/N), ftdi:XXXX (the FTDI chip's USB serial "
                  "string) or usb:BUS-PORT.PORT (the USB socket); without it, the first device "
                  "whose loader answers")
      ->check(SelectorValidator(false))
      ->type_name("INDEX|serial:S/N|ftdi:SERIAL|usb:BUS-PORT");
}

}  // namespace vemrak::cli
