// The one seam between the FT_* calls and what answers them: the real chip over libftdi1, the
// simulated instrument, or a scripted fake in a test.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ftd2xx.h"

namespace ft {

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
