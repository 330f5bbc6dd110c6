// A scripted driver backend for tests: records every call that reaches it and answers with the
// statuses and reply bytes a test sets up.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "platform/ft_backend.h"

namespace vemrak::testing {

struct FakeCall {
  std::string name;
  FT_HANDLE handle = nullptr;
  std::vector<std::uint32_t> args;
  std::vector<std::uint8_t> bytes;  // written bytes, or the bytes a read delivered
};

class FakeBackend : public ft::Backend {
 public:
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

  // Queues bytes that the next reads deliver.
  void Reply(std::initializer_list<std::uint8_t> bytes) { rx.insert(rx.end(), bytes); }
  void Reply(std::span<const std::uint8_t> bytes) {
    rx.insert(rx.end(), bytes.begin(), bytes.end());
  }

  std::vector<std::string> CallNames() const;
  std::vector<std::vector<std::uint8_t>> Writes() const;

  std::uint32_t deviceCount = 1;
  FT_STATUS listStatus = FT_OK;
  std::map<int, FT_STATUS> openStatus;  // per index; FT_OK when absent
  FT_STATUS flowStatus = FT_OK;
  FT_STATUS otherStatus = FT_OK;  // baud, time-outs, purge, close
  FT_STATUS readStatus = FT_OK;
  FT_STATUS writeStatus = FT_OK;
  std::uint32_t writtenLimit = UINT32_MAX;  // reports fewer bytes written than asked
  // Called on each write with the bytes, so a test can answer as a device would.
  std::function<void(FakeBackend&, std::span<const std::uint8_t>)> onWrite;

  std::deque<std::uint8_t> rx;
  std::vector<FakeCall> calls;

 private:
  std::uintptr_t nextHandle_ = 0x100;
};

}  // namespace vemrak::testing
