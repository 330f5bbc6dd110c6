// The driver calls answered by the FTDI chips on this machine's USB buses, through libftdi1.
//
// Devices are listed one per serial interface in a stable order (device_list.h). A device is
// opened as a driver would open it for a serial line: 8 data bits, 1 stop bit, no parity, and a
// latency timer of 1 ms, so that a short reply is not held back for the chip's default 16 ms.
// Reads wait for the whole count or the read time-out; writes send the whole buffer or fail.
// Every failure leaves a sentence for the user in LastErrorText().
//
// A chip whose serial port (/dev/ttyUSB*) another program holds is never taken from the
// kernel's serial driver: its open fails with FT_DEVICE_BUSY, as the chip is left. Every chip
// that an open did take is kept for as long as the backend lives (so that its serial port does
// not come and go with each poll) and given back to the kernel's driver when the backend ends.
// Once the program is asked to end (SIGINT, SIGTERM) every call fails at once.
//
// Not thread-safe: the program drives the port from one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "platform/libftdi/chip_bus.h"
#include "platform/libftdi/chip_inspector.h"
#include "platform/libftdi/usb_errors.h"

namespace vemrak::libftdi {

using namespace std::chrono_literals;

inline constexpr std::chrono::milliseconds kLatencyTimer{1ms};
// Until FT_SetTimeouts says otherwise; never "for ever", which would hang a careless caller.
inline constexpr std::chrono::milliseconds kDefaultReadTimeout{1000ms};
inline constexpr std::chrono::milliseconds kDefaultWriteTimeout{1000ms};

class LibftdiBackend final : public ft::Backend {
 public:
  LibftdiBackend(ChipBus& bus, ChipInspector& inspector, Clock& clock);
  ~LibftdiBackend() override;
  LibftdiBackend(const LibftdiBackend&) = delete;
  LibftdiBackend& operator=(const LibftdiBackend&) = delete;

  // Told the sentence of a failed FT_ListDevices or FT_Open whenever it differs from the last
  // one told since a device was opened, so that a program polling every half second can tell
  // its user once.
  void SetFailureListener(std::function<void(const std::string&)> listener) {
    failureListener_ = std::move(listener);
  }

  // Closes every open port and gives the kernel's serial driver back every chip taken from it.
  // Returns a sentence for each chip that could not be given back. The destructor does the same
  // and tells the failure listener.
  std::vector<std::string> GiveBackChips();

  FT_STATUS ListDevices(std::uint32_t* count) override;
  FT_STATUS Open(int index, FT_HANDLE* handle) override;
  FT_STATUS Close(FT_HANDLE handle) override;
  FT_STATUS SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override;
  FT_STATUS SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                           std::uint8_t xoff) override;
  FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override;
  FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override;
  FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* received) override;
  FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t* written) override;
  FT_STATUS Describe(int index, ft::DeviceDescription* description) override;
  FT_STATUS GetLatencyTimer(FT_HANDLE handle, std::uint8_t* milliseconds) override;
  std::string LastErrorText() const override { return lastError_; }

 private:
  struct OpenChip {
    std::unique_ptr<ChipPort> port;
    std::string where;  // the chip as the user is told about it
    std::chrono::milliseconds readTimeout = kDefaultReadTimeout;
    std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout;
  };

  OpenChip* Find(FT_HANDLE handle);
  FT_STATUS PrepareLine(OpenChip& chip);
  FT_STATUS ApplyFlowControl(OpenChip& chip, std::uint16_t flow, std::uint8_t xon,
                             std::uint8_t xoff);
  // The result of one libftdi setting call on `chip`.
  FT_STATUS Checked(OpenChip& chip, Setting setting, int code);
  FT_STATUS Fail(Failure failure);
  FT_STATUS FailAndTell(Failure failure);

  ChipBus& bus_;
  ChipInspector& inspector_;
  Clock& clock_;
  std::map<std::uintptr_t, OpenChip> open_;
  std::uintptr_t nextHandle_ = 1;
  std::string lastError_;
  std::string lastTold_;
  std::function<void(const std::string&)> failureListener_;
};

}  // namespace vemrak::libftdi
