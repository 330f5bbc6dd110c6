// The resident loader's command set, byte by byte, over a DeviceLink.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/link/device_link.h"
#include "core/link/progress_sink.h"

namespace vemrak {

// The four bytes that OpenSession receives, k0 first. Only ever echoed.
using SessionKey = std::uint32_t;

inline constexpr std::array<std::uint8_t, 5> kGreetingRequest{0x4C, 0xA6, 0xB2, 0x12, 0x47};
inline constexpr std::array<std::uint8_t, 5> kGreetingReply{0x4C, 0x59, 0xB2, 0xED, 0x47};
inline constexpr std::array<std::uint8_t, 4> kOpenSessionCode{0xAA, 0xAF, 0x11, 0xDD};

enum LoaderCode : std::uint8_t {
  kCloseSession = 0x02,
  kGetVersion = 0x03,
  kGetSerialNumber = 0x04,
  kReadScreen = 0x05,
  kGetPageSize = 0x21,
  kEraseMemory = 0x3A,
  kReadPages = 0x83,
  kWritePages = 0x85,
  kResetComm = 0xEE,
};

inline constexpr std::size_t kScreenFrameBytes = 1024;

struct ScreenReply {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::array<std::uint8_t, kScreenFrameBytes> frame{};
};

class LoaderCommands {
 public:
  // `gauge` may be null; the page transfers then report progress nowhere.
  explicit LoaderCommands(DeviceLink& link, ProgressSink* gauge = nullptr)
      : link_(link), gauge_(gauge) {}

  void SetGauge(ProgressSink* gauge) { gauge_ = gauge; }

  bool Handshake();
  SessionKey OpenSession(std::uint8_t mode);
  bool CloseSession(SessionKey key);
  std::uint16_t GetVersion(SessionKey key);
  void GetSerialNumber(SessionKey key, std::string& text);
  ScreenReply ReadScreen(SessionKey key);
  std::uint16_t GetPageSize(SessionKey key);
  bool EraseMemory(SessionKey key);
  bool ResetComm(SessionKey key);
  // Both move `pageCount` pages of the loader's page size through `data`. A page that would not
  // fit in `data` is never moved, and the result is then false.
  bool ReadPages(SessionKey key, std::span<std::uint8_t> data, std::uint16_t startPage,
                 std::uint16_t pageCount);
  // Stop-and-wait: one acknowledgement byte per page, and a 0 stops the write. The result is
  // false when the write stopped early; `acknowledged`, when given, receives the number of pages
  // the loader accepted.
  bool WritePages(SessionKey key, std::span<const std::uint8_t> data, std::uint16_t startPage,
                  std::uint16_t pageCount, std::uint16_t* acknowledged = nullptr);

 private:
  bool SendKeyed(std::uint8_t code, SessionKey key);
  void SendPageRequest(std::uint8_t code, SessionKey key, std::uint16_t startPage,
                       std::uint16_t pageCount);
  void StartGauge(std::uint16_t pageCount);
  void AdvanceGauge();

  DeviceLink& link_;
  ProgressSink* gauge_;
};

}  // namespace vemrak
