// What every device command shares: the driver and the loader's command set for one run, the
// --device option, and how a found loader is announced.
#pragma once

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/device/device_backend.h"
#include "cli/device/device_selector.h"
#include "cli/device/loader_search.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"

namespace vemrak::cli {

// The driver, the port and the loader's command set for one run of a device command. The tool
// stops at the first reply that does not arrive and says which, where the window carries on.
struct Device {
  explicit Device(const BackendChoice& choice) : backend(choice) {
    commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  }

  DeviceBackend backend;
  DeviceLink link;
  LoaderCommands commands{link};
};

// "(none reported)" for a loader that gave an empty serial number.
std::string SerialText(const std::string& serial);

// "Loader on FTDI device N: serial S, version V" on `out` (standard error when standard output
// carries the command's file).
void PrintLoader(const FoundLoader& loader, std::ostream& out = std::cout);

// The name that reaches this loader's device whatever else is attached: "serial:1962042A", or its
// index when it reports no serial number.
std::string DeviceName(const FoundLoader& loader);

// A device command, with the footer that points at the global options.
CLI::App* AddDeviceCommand(CLI::App& app, const char* name, const char* description);

// --device as given; checked by ParseDeviceSelector while the line is parsed.
using DeviceOption = std::optional<std::string>;

// The device that --device names, or none when it was not given.
std::optional<DeviceSelector> SelectorOf(const DeviceOption& option);

// --device: an index or a name (see device_selector.h).
void AddDeviceOption(CLI::App& command, DeviceOption& device);

// --device given once or more, each an index, a name or "all", for the commands that run on a set
// of instruments, and --expect.
struct DeviceSet {
  std::vector<std::string> names;
  // The fewest loaders that must answer for the set to run at all; none when not given.
  std::optional<int> expect;
};

inline constexpr char kAllDevices[] = "all";

// --device for a set: repeat it, or give "all" for every loader that answers; and --expect N,
// which only a set takes (a usage error otherwise).
void AddDeviceSetOption(CLI::App& command, DeviceSet& devices);

// Whether the command runs once per instrument: the set names several devices or "all". Never in
// a run that another started for one instrument of a set.
bool SeveralDevices(const DeviceSet& devices);

// The one device of a set that names at most one; in a run for one instrument of a set, that
// instrument.
DeviceOption OneDevice(const DeviceSet& devices);

}  // namespace vemrak::cli
