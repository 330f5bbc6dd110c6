/*
 * Polls for a device on each tick. A tick that finds no open port lists the FTDI devices and
 * greets them in index order, keeping the first that answers. The first time a device becomes
 * ready, its version and serial are read. The port is closed again afterwards, and the result is
 * reported through the view. When none answers, the ready flag clears and Show writes N/A and an
 * index of -1.
 */
#include "core/poll/device_poll.h"

#include <cstdio>

namespace vemrak {

std::string VersionText(std::uint16_t version) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(version));
  return text;
}

void DevicePoll::Tick(PollView& view) {
  if (link_.PortOpen()) return;
  const DeviceCount devices = link_.CountDevices();
  if (devices.status != FT_OK || devices.count == 0) {
    FDeviceReady = false;
  } else {
    for (std::uint32_t i = 0; i < devices.count; ++i) {
      const int index = static_cast<int>(i);
      if (!GreetDevice(index)) continue;
      FDeviceIndex = index;
      // The identity is read only when the device becomes ready, not on every tick while it stays
      // ready.
      if (!FDeviceReady) ReadIdentity(view);
      // Closed so an operation can open the port; it is also closed after the identity has been
      // read.
      link_.ClosePort();
      FDeviceReady = true;
      break;
    }
  }
  Show(view);
}

bool DevicePoll::GreetDevice(int index) {
  if (!link_.OpenPort(index, kBaudRate)) {
    FDeviceReady = false;
    return false;
  }
  if (!commands_.Handshake()) {
    FDeviceReady = false;
    link_.ClosePort();
    return false;
  }
  return true;
}

void DevicePoll::ReadIdentity(PollView& view) {
  // Under MissingReplyPolicy::kStop nothing more is asked once a reply came short; the window
  // carries on and shows what the commands gave.
  const SessionKey key = commands_.OpenSession(0);
  // Each step stops the read as soon as the commands report a halt, leaving the rest of the fields
  // as they were.
  if (commands_.Halted()) return;
  view.SetVersionText(VersionText(commands_.GetVersion(key)));
  if (commands_.Halted()) return;
  std::string serial;
  commands_.GetSerialNumber(key, serial);
  if (commands_.Halted()) return;
  view.SetSerialText(serial);
  commands_.CloseSession(key);
}

void DevicePoll::Show(PollView& view) {
  view.SetOperationsEnabled(FDeviceReady);
  if (FDeviceReady) return;
  view.SetSerialText(kNotAvailable);
  view.SetVersionText(kNotAvailable);
  // -1 marks no device until a later tick greets one.
  FDeviceIndex = -1;
}

}  // namespace vemrak
