// The port to the instrument: one FTDI device, opened for one poll tick or one operation.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/ftd2xx.h"

namespace vemrak {

using namespace std::chrono_literals;

inline constexpr int kBaudRate = 1'000'000;
inline constexpr std::chrono::milliseconds kReadTimeout{1000ms};
inline constexpr std::chrono::milliseconds kWriteTimeout{1000ms};

struct DeviceCount {
  FT_STATUS status = FT_OK;
  std::uint32_t count = 0;  // valid only when status is FT_OK
};

class DeviceLink {
 public:
  DeviceLink() = default;
  DeviceLink(const DeviceLink&) = delete;
  DeviceLink& operator=(const DeviceLink&) = delete;

  DeviceCount CountDevices();
  // Opens and configures device `deviceIndex`. Refused while a port is open, so that the holder's
  // handle is never replaced; a failure leaves FHandle and FPortOpen as they were.
  bool OpenPort(int deviceIndex, int baudRate);
  void ClosePort();
  // Both return false at once on a closed port; otherwise true exactly when the driver says FT_OK.
  bool SendBytes(const std::uint8_t* buffer, int count);
  bool ReceiveBytes(std::uint8_t* buffer, int count);
  // How many bytes the last ReceiveBytes call delivered: 0 when it failed or the port was closed.
  // The result of ReceiveBytes stays the driver's status; this tells a short reply from a whole.
  std::uint32_t LastReceived() const { return lastReceived_; }

  bool PortOpen() const { return FPortOpen; }
  FT_HANDLE Handle() const { return FHandle; }
  // The status of the last failed FT_Open, kept so that a front end can explain it.
  FT_STATUS LastOpenStatus() const { return lastOpenStatus_; }

 private:
  FT_HANDLE FHandle = nullptr;
  bool FPortOpen = false;
  FT_STATUS lastOpenStatus_ = FT_OK;
  std::uint32_t lastReceived_ = 0;
};

// Closes the port when the scope that opened it ends, however it ends, so that the poll and the
// next operation find it closed.
class PortCloser {
 public:
  explicit PortCloser(DeviceLink& link) : link_(link) {}
  ~PortCloser() { link_.ClosePort(); }
  PortCloser(const PortCloser&) = delete;
  PortCloser& operator=(const PortCloser&) = delete;

 private:
  DeviceLink& link_;
};

}  // namespace vemrak
