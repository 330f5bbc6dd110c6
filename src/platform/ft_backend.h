// The one seam between the FT_* calls and what answers them: the real chip over libftdi1, the
// simulated instrument, or a scripted fake in a test.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/ftd2xx.h"

namespace ft {

struct Process {
  int pid = 0;       // 0 when not known
  std::string name;  // empty when not known
};

// What the system says about one device of the list, beyond what the FT_* calls give.
struct DeviceDescription {
  std::string usbPort;     // where it sits, "1-2.3" (bus, then ports); stable across re-plugging
  std::string chipSerial;  // the chip's own USB serial string; empty when it has none
  int interfaceIndex = 0;  // 0 for A, on a chip of several serial interfaces
  int interfaceCount = 1;
  std::string kernelDriver;  // the kernel driver that has it ("ftdi_sio"); empty when none
  std::string tty;           // its serial port while the kernel has it, "ttyUSB0"
  // Who holds that serial port: processes with it open, owners of its lock file.
  std::vector<Process> holders;
  bool exclusive = false;  // the port is open somewhere in exclusive mode
  // Processes whose open files could not be looked at; one of them may hold the port unseen.
  std::vector<Process> uninspected;
  std::string usbNode;  // the node that libusb opens, "/dev/bus/usb/001/004"
  enum class Access { kUnknown, kAllowed, kDenied };
  Access usbAccess = Access::kUnknown;  // whether this user may open usbNode
  // What udev recorded for the chip: properties, and tags as "tag:NAME".
  std::map<std::string, std::string> udev;

  bool InUse() const { return !holders.empty() || exclusive; }
};

class Backend {
 public:
  virtual ~Backend() = default;

  virtual FT_STATUS ListDevices(std::uint32_t* count) = 0;
  virtual FT_STATUS Open(int index, FT_HANDLE* handle) = 0;
  virtual FT_STATUS Close(FT_HANDLE handle) = 0;
  virtual FT_STATUS SetBaudRate(FT_HANDLE handle, std::uint32_t baud) = 0;
  virtual FT_STATUS SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                                   std::uint8_t xoff) = 0;
  virtual FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) = 0;
  virtual FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) = 0;
  virtual FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                         std::uint32_t* received) = 0;
  virtual FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                          std::uint32_t* written) = 0;

  // Names and state of device `index` as the system reports them. Backends without such
  // knowledge answer FT_NOT_SUPPORTED.
  virtual FT_STATUS Describe(int index, DeviceDescription* description);
  // The chip's latency timer in milliseconds, as the chip reports it.
  virtual FT_STATUS GetLatencyTimer(FT_HANDLE handle, std::uint8_t* milliseconds);

  // A sentence for the user about the last failed call (for example why a device could not be
  // opened), or empty when the backend has nothing to add.
  virtual std::string LastErrorText() const { return {}; }
};

// Installs the backend that every FT_* call goes to and returns the previous one. The caller
// keeps ownership. With no backend installed, every call fails with FT_DEVICE_NOT_FOUND.
Backend* SetBackend(Backend* backend);
Backend* CurrentBackend();

// Installs a backend for the lifetime of a scope (tests, one command of the tool).
class ScopedBackend {
 public:
  explicit ScopedBackend(Backend& backend) : previous_(SetBackend(&backend)) {}
  ~ScopedBackend() { SetBackend(previous_); }
  ScopedBackend(const ScopedBackend&) = delete;
  ScopedBackend& operator=(const ScopedBackend&) = delete;

 private:
  Backend* previous_;
};

}  // namespace ft
