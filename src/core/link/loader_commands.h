// The resident loader's command set, byte by byte, over a DeviceLink.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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
// The screen reply: one ignored byte, width, height, frame.
inline constexpr std::size_t kScreenReplyBytes = 1 + 2 + 2 + kScreenFrameBytes;

// The request whose reply did not arrive in full within the read time-out.
enum class LoaderRequest {
  kOpenSession,
  kCloseSession,
  kGetVersion,
  kGetSerialNumber,
  kReadScreen,
  kGetPageSize,
  kWritePages,  // a page's acknowledgement byte
  kReadPages,   // a page of the read-back
};

struct MissingReply {
  LoaderRequest request = LoaderRequest::kOpenSession;
  std::size_t expected = 0;  // bytes of the reply (or of the piece of it) that were asked for
  std::size_t received = 0;  // bytes that arrived
  std::uint16_t page = 0;    // for the page transfers: the page, counted from 0
};

// What the commands do once a reply has come short. The window carries on with whatever the
// reply bytes hold, as its design has it; the command-line tool stops, so that it never reports
// what did not arrive.
enum class MissingReplyPolicy { kCarryOn, kStop };

// What a page size reads as when its reply never arrived. Never 0, because the image builder
// and the page count divide by it; all ones, as on an idle line, which also gives the fewest
// pages, so a silent loader's read-back waits out the fewest time-outs.
inline constexpr std::uint16_t kMissingPageSize = 0xFFFF;

// A page-size request that answered another size than the one an operation's pages were counted
// with. The transfer it belongs to moves nothing then.
struct PageSizeChange {
  // The transfer whose own request it was (kWritePages, kReadPages), or kGetPageSize for a
  // request the operation made itself.
  LoaderRequest askedBy = LoaderRequest::kGetPageSize;
  std::uint16_t counted = 0;  // the size the pages were counted with
  std::uint16_t answered = 0;
};

// The last greeting's reply as it came: a silent device sends none of its bytes.
struct GreetingReply {
  std::array<std::uint8_t, 5> bytes{};
  std::size_t received = 0;
};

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
  void SetMissingReplyPolicy(MissingReplyPolicy policy) { policy_ = policy; }
  bool StopsAtMissingReply() const { return policy_ == MissingReplyPolicy::kStop; }

  // The first reply since the last ForgetMissingReply that did not arrive in full, if any.
  const std::optional<MissingReply>& FirstMissingReply() const { return missing_; }
  void ForgetMissingReply() { missing_.reset(); }
  // True once a reply came short under MissingReplyPolicy::kStop: the caller asks nothing more.
  bool Halted() const { return StopsAtMissingReply() && missing_.has_value(); }

  // From now on a page transfer whose own page-size request answers another size than
  // `pageSize` moves nothing and returns false; the first such answer is kept. An operation holds
  // the size its pages were counted with, so that it never moves pages of two sizes.
  void HoldPageSize(std::uint16_t pageSize);
  void ReleasePageSize();
  const std::optional<PageSizeChange>& FirstPageSizeChange() const { return change_; }

  bool Handshake();
  const GreetingReply& LastGreeting() const { return greeting_; }
  SessionKey OpenSession(std::uint8_t mode);
  bool CloseSession(SessionKey key);
  std::uint16_t GetVersion(SessionKey key);
  void GetSerialNumber(SessionKey key, std::string& text);
  ScreenReply ReadScreen(SessionKey key);
  std::uint16_t GetPageSize(SessionKey key);
  bool EraseMemory(SessionKey key);
  bool ResetComm(SessionKey key);
  // Both move `pageCount` pages of the loader's page size through `data`. A page that would not
  // fit in `data` is never moved, and the result is then false. `received`, when given, gets the
  // number of pages from the first that arrived in full; under MissingReplyPolicy::kStop the read
  // ends at the first page that did not.
  bool ReadPages(SessionKey key, std::span<std::uint8_t> data, std::uint16_t startPage,
                 std::uint16_t pageCount, std::uint16_t* received = nullptr);
  // Stop-and-wait: one acknowledgement byte per page, and a 0 stops the write. The result is
  // false when the write stopped early; `acknowledged`, when given, receives the number of pages
  // the loader accepted.
  bool WritePages(SessionKey key, std::span<const std::uint8_t> data, std::uint16_t startPage,
                  std::uint16_t pageCount, std::uint16_t* acknowledged = nullptr);

 private:
  bool SendKeyed(std::uint8_t code, SessionKey key);
  // Reads one reply piece; false, with the first missing reply noted, when it came short.
  bool Receive(std::uint8_t* buffer, std::size_t count, LoaderRequest request,
               std::uint16_t page = 0);
  void SendPageRequest(std::uint8_t code, SessionKey key, std::uint16_t startPage,
                       std::uint16_t pageCount);
  // The page size for a transfer (`request`): asked of the loader, nullopt when the reply came
  // short under MissingReplyPolicy::kStop or it is not the held one.
  std::optional<std::size_t> TransferPageSize(SessionKey key, LoaderRequest request);
  void StartGauge(std::uint16_t pageCount);
  void AdvanceGauge();

  DeviceLink& link_;
  ProgressSink* gauge_;
  MissingReplyPolicy policy_ = MissingReplyPolicy::kCarryOn;
  std::optional<MissingReply> missing_;
  std::optional<std::uint16_t> held_;
  GreetingReply greeting_;
  std::optional<PageSizeChange> change_;
};

// Holds an operation's page size for as long as it lives.
class PageSizeHold {
 public:
  PageSizeHold(LoaderCommands& commands, std::uint16_t pageSize) : commands_(commands) {
    commands_.HoldPageSize(pageSize);
  }
  ~PageSizeHold() { commands_.ReleasePageSize(); }
  PageSizeHold(const PageSizeHold&) = delete;
  PageSizeHold& operator=(const PageSizeHold&) = delete;

 private:
  LoaderCommands& commands_;
};

}  // namespace vemrak
