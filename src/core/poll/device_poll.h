// The device poll: finds the first FTDI device whose loader answers the greeting, remembers its
// index and shows its identity. The window runs one tick every 500 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"

namespace vemrak {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kPollInterval{500ms};
inline constexpr char kNotAvailable[] = "N/A";

// What a tick shows: the three operation buttons and the two identity fields.
class PollView {
 public:
  virtual ~PollView() = default;
  // Button1, Button2 and Button3, in that order.
  virtual void SetOperationsEnabled(bool enabled) = 0;
  virtual void SetVersionText(const std::string& text) = 0;
  virtual void SetSerialText(const std::string& text) = 0;
};

// "0x" and four upper-case hexadecimal digits.
std::string VersionText(std::uint16_t version);

class DevicePoll {
 public:
  DevicePoll(DeviceLink& link, LoaderCommands& commands) : link_(link), commands_(commands) {}

  // One tick. A tick that finds the port held by an operation (inside that operation's message
  // box) does nothing, so the operation's handle and session stay intact.
  void Tick(PollView& view);

  int DeviceIndex() const { return FDeviceIndex; }
  bool DeviceReady() const { return FDeviceReady; }

 private:
  // Opens and greets device `index`; true with the port still open when a loader answered.
  bool GreetDevice(int index);
  void ReadIdentity(PollView& view);
  void Show(PollView& view);

  DeviceLink& link_;
  LoaderCommands& commands_;
  int FDeviceIndex = 0;
  bool FDeviceReady = false;
};

}  // namespace vemrak
