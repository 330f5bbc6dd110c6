// Finding the loader the device commands work on, and listing what answers on every device.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/device/device_selector.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "platform/ft_backend.h"

namespace vemrak::cli {

struct LoaderIdentity {
  std::string serial;   // as the window's "S/N:" field shows it
  std::string version;  // as the window's "M/V:" field shows it, "0x" and four digits
};

struct FoundLoader {
  int index = -1;
  LoaderIdentity identity;
};

// With no `device`, the first loader in index order, found as the window's poll finds it; with
// one, the one device of that index or name, which must answer the greeting. Either way the
// loader's identity is read. Throws CommandFailure saying why no loader could be reached (for a
// name that matches no device, listing what is attached), or which identity reply did not
// arrive; the port is closed on every way out. `commands` must stop at missing replies.
FoundLoader FindLoader(DeviceLink& link, LoaderCommands& commands,
                       const std::optional<DeviceSelector>& device);

// Why an operation on the loader found a moment ago could not run: its device no longer opens, or
// it opens and the loader no longer greets. Tries the device once more to tell which.
std::string ExplainLostLoader(DeviceLink& link, int index);

enum class DeviceState { kLoader, kNoLoader, kCannotOpen };

struct DeviceReport {
  int index = 0;
  DeviceState state = DeviceState::kNoLoader;
  LoaderIdentity identity;            // for kLoader
  std::string identityProblem;        // for kLoader: which identity reply did not arrive, if one
  FT_STATUS openStatus = FT_OK;       // for kCannotOpen
  std::optional<int> latencyMs;       // the latency timer once opened, when the driver tells
  std::string openProblem;            // for kCannotOpen, as OpenProblem gives it
  ft::DeviceDescription description;  // what the driver knows of the device beyond its index
  DeviceNames names;
};

// Opens and greets every attached device in index order. Throws CommandFailure when the devices
// cannot be listed or none is attached.
std::vector<DeviceReport> SurveyDevices(DeviceLink& link, LoaderCommands& commands);

// What the driver knows of device `index`; empty when it knows nothing.
ft::DeviceDescription DescribeDevice(int index);

// "0 (ftdi:A10K3Q7Z, usb:1-2, in use by gpslogger, pid 4242); 1 (...)": every device reported.
std::string AttachedText(const std::vector<DeviceReport>& reports);

// Which processes' open files could not be read, so that a serial port they hold is not seen;
// empty when there were none.
std::string UnseenProcessesText(const std::vector<DeviceReport>& reports);

// "gpslogger (pid 4242), minicom (pid 812)".
std::string HoldersText(const std::vector<ft::Process>& holders);

}  // namespace vemrak::cli
