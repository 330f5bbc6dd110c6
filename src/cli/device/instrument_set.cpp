/*
 * Turns the --device names of a set into the instruments to run and the devices left out. One
 * survey greets every attached device. "all" then takes each device whose loader answered, and
 * every other name must match exactly one device, which is added once. Each chosen device becomes
 * an Instrument carrying the name its own run uses to reach it, and the reason it cannot run, if
 * any.
 */
#include "cli/device/instrument_set.h"

#include <algorithm>
#include <optional>

#include "cli/command.h"
#include "cli/device/device_selector.h"
#include "cli/device/loader_search.h"

namespace vemrak::cli {
namespace {

// The name under which an instrument's run finds its device without opening any other: the USB
// socket, else the chip's serial string, else its index.
std::string ChildDevice(const DeviceReport& report) {
  // The usb and ftdi names come first because a run resolves them without opening any device,
  // while an index shifts when devices are re-plugged.
  if (!report.names.usb.empty()) return "usb:" + report.names.usb;
  if (!report.names.chip.empty()) return "ftdi:" + report.names.chip;
  return std::to_string(report.index);
}

Instrument InstrumentOf(const DeviceReport& report) {
  Instrument instrument{report.index,
                        report.identity.serial,
                        !report.identity.serial.empty(),
                        ChildDevice(report),
                        {}};
  // With no serial reported, serial holds "device N" for tables, while serialKnown tells it apart
  // from a real serial number.
  if (!instrument.serialKnown) instrument.serial = "device " + std::to_string(report.index);
  // Only one problem is kept, checked in this order; a kLoader device with a complete identity
  // gets none.
  if (report.state == DeviceState::kCannotOpen)
    instrument.problem = report.openProblem;
  else if (report.state == DeviceState::kNoLoader)
    instrument.problem = "No loader answers on FTDI device " + std::to_string(report.index) + ".";
  else if (!report.identityProblem.empty())
    instrument.problem = "The loader on FTDI device " + std::to_string(report.index) + " " +
                         report.identityProblem + ".";
  return instrument;
}

}  // namespace

InstrumentSet FindInstrumentSet(const BackendChoice& choice, const DeviceSet& devices) {
  Device device(choice);
  const std::vector<DeviceReport> reports = SurveyDevices(device.link, device.commands);
  std::vector<DeviceNames> names;
  for (const DeviceReport& report : reports)
    names.push_back(report.names);
  std::vector<int> chosen;
  InstrumentSet set;
  // Under "all" a kLoader device is chosen even if its identity read stopped partway, and
  // InstrumentOf then gives it a problem; a device that would not open, or whose greeting got no
  // loader answer, goes to leftOut instead.
  if (std::find(devices.names.begin(), devices.names.end(), kAllDevices) != devices.names.end()) {
    for (const DeviceReport& report : reports) {
      const std::string device =
          "FTDI device " + std::to_string(report.index) + " (" + NamesText(report.names) + ")";
      if (report.state == DeviceState::kLoader) chosen.push_back(report.index);
      if (report.state == DeviceState::kCannotOpen)
        set.leftOut.push_back({report.index, report.names, "held by another program",
                               device + " was left alone: " + report.openProblem});
      // Another USB-serial device, or an instrument that is not in loader mode: said, so that no
      // instrument of the set is left out unseen.
      if (report.state == DeviceState::kNoLoader)
        set.leftOut.push_back({report.index, report.names, "no loader answered",
                               device + " was left out: no loader answered its greeting."});
    }
  }
  for (const std::string& text : devices.names) {
    if (text == kAllDevices) continue;
    std::string problem;
    const std::optional<DeviceSelector> selector = ParseDeviceSelector(text, problem);
    const std::vector<int> matching =
        selector ? MatchingDevices(*selector, names) : std::vector<int>{};
    // A name that matches no device, or matches two or more, throws before any instrument runs; an
    // ftdi name matching devices 0 and 3 reports that it names 2 devices.
    if (matching.size() != 1)
      throw CommandFailure(
          (matching.empty() ? "No FTDI device is named " + text
                            : text + " names " + std::to_string(matching.size()) + " devices") +
          ", so the command ran on no instrument; 'vemrak2 devices' lists the devices and their "
          "names.");
    // Naming a device twice, or naming one that "all" already chose, adds it once, keeping the
    // order of first choice.
    if (std::find(chosen.begin(), chosen.end(), matching.front()) == chosen.end())
      chosen.push_back(matching.front());
  }
  for (const int index : chosen)
    set.instruments.push_back(InstrumentOf(reports.at(static_cast<std::size_t>(index))));
  // Reached only when no name other than "all" was given and no device's loader answered, since
  // each other name has already added exactly one device or thrown.
  if (set.instruments.empty())
    throw CommandFailure(
        "No loader answers on any FTDI device, so there is no instrument to run on; check the "
        "cables, the instruments' power and that each is in loader mode ('vemrak2 doctor').");
  return set;
}

}  // namespace vemrak::cli
