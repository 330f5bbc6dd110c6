// The instrument's resident loader as a byte-stream state machine: host bytes in, reply bytes
// out. It knows nothing of the driver or of time; SimDevice and the TCP server carry its bytes.
//
// Framing rule (the wire has no framing of its own): between requests the first byte picks the
// request and its length: 0x4C the greeting (5 bytes), 0xAA the session opening (5 bytes), a
// keyed command code (5 bytes, 9 for 0x83 and 0x85). Any other byte is dropped on its own. A
// greeting or session opening whose fixed bytes do not match loses only its first byte, and the
// rest is looked at again, so a greeting behind a stray byte is still found. A keyed request
// with a key other than the session's (or with no session) is dropped whole, unanswered. During
// a page write every byte is page data, 0xEE included.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <span>
#include <vector>

#include "sim/firmware.h"

namespace vemrak::sim {

// The key as the host keeps it: k0 + 2^8 k1 + 2^16 k2 + 2^24 k3.
using SessionKey = std::uint32_t;

inline constexpr std::size_t kMemoryBytes = 524'288;
inline constexpr std::size_t kFrameBytes = 1024;
inline constexpr std::uint16_t kDefaultPageSize = 256;
inline constexpr std::uint16_t kDefaultVersion = 0x0103;
inline constexpr std::uint8_t kMemoryFill = 0xFF;
inline constexpr std::array<std::uint8_t, 4> kDefaultSerial{0x19, 0x62, 0x04, 0x2A};

inline constexpr std::array<std::uint8_t, 5> kGreeting{0x4C, 0xA6, 0xB2, 0x12, 0x47};
inline constexpr std::array<std::uint8_t, 5> kGreetingAnswer{0x4C, 0x59, 0xB2, 0xED, 0x47};
inline constexpr std::array<std::uint8_t, 4> kSessionOpening{0xAA, 0xAF, 0x11, 0xDD};

// First bytes of every request the loader knows.
enum Code : std::uint8_t {
  kGreetingCode = 0x4C,
  kOpenSessionCode = 0xAA,
  kCloseSessionCode = 0x02,
  kGetVersionCode = 0x03,
  kGetSerialNumberCode = 0x04,
  kReadScreenCode = 0x05,
  kGetPageSizeCode = 0x21,
  kEraseMemoryCode = 0x3A,
  kReadPagesCode = 0x83,
  kWritePagesCode = 0x85,
  kResetCommCode = 0xEE,
};

inline constexpr std::uint8_t kPageAccepted = 0x01;
inline constexpr std::uint8_t kPageRefused = 0x00;
inline constexpr std::uint8_t kSessionClosed = 0x01;

// One recognised request, in the order of arrival.
struct ReceivedCommand {
  std::uint8_t code = 0;  // a Code value
  SessionKey key = 0;     // sent with a keyed request; for a session opening, the key handed out
  std::uint8_t mode = 0;  // session opening only
  std::uint16_t start = 0;
  std::uint16_t count = 0;
  bool accepted = true;  // false: keyed request without a session or with a wrong key

  bool operator==(const ReceivedCommand&) const = default;
};

struct GreetingFault {
  std::size_t index = 0;  // which of the five answer bytes
  std::uint8_t value = 0;
};

struct ReadCorruption {
  std::uint64_t address = 0;  // memory address whose byte is sent wrong in every page read
  std::uint8_t xorMask = 0;
};

// Misbehaviour on demand; everything is off by default and may be changed at any moment.
struct LoaderFaults {
  // Hung from now on: takes nothing in and answers nothing.
  bool silent = false;
  // Hung once this many requests have been received; the requests before are served as usual.
  std::optional<std::size_t> silentAfterRequests;
  // Hung once this many bytes have crossed the line, both ways counted: a hang in the middle of
  // a transfer, with a page or a reply cut where the count ends.
  std::optional<std::uint64_t> silentAfterBytes;
  std::optional<GreetingFault> wrongGreeting;
  // Zero-based page index within each write that the loader refuses; the write ends there.
  std::optional<std::size_t> refusePage;
  std::optional<ReadCorruption> corruptRead;
  // Every reply (an acknowledgement counts as one) cut to its first n bytes.
  std::optional<std::size_t> replyCut;
  // Every reply loses its last byte.
  bool dropLastReplyByte = false;
  // Page-size requests take their answers from the front of this list while it lasts, and the
  // loader then moves pages of the size it answered.
  std::deque<std::uint16_t> pageSizeAnswers;
  // Every page-size request after the first answers this many bytes less than the one before
  // (more, once that would reach 0); pages then move at the size last answered.
  std::uint16_t pageSizeDrift = 0;
  // The user presses Ctrl+C (SIGINT is raised) once this many requests have been received and
  // served: an interruption at a chosen point of a command.
  std::optional<std::size_t> interruptAfterRequests;
  // How that Ctrl+C arrives; empty: SIGINT is raised in this process.
  std::function<void()> interrupt;
};

class SimulatedLoader final : public Firmware {
 public:
  // The key generator is seeded with `seed`, so that tests see the same keys every run.
  explicit SimulatedLoader(std::uint32_t seed);
  // Seeded from the system's entropy source.
  SimulatedLoader();

  void Receive(std::uint8_t byte) override;
  void Receive(std::span<const std::uint8_t> bytes);
  std::uint64_t PendingReply() const override;
  std::size_t TakeReply(std::span<std::uint8_t> out) override;
  std::vector<std::uint8_t> TakeReply();
  void PowerCycle() override;

  // Program memory: kMemoryBytes long. Addresses outside it read as 0xFF and are not written.
  std::vector<std::uint8_t>& Memory() { return memory_; }
  const std::vector<std::uint8_t>& Memory() const { return memory_; }
  void SetPageSize(std::uint16_t bytes) { pageSize_ = bytes; }
  std::uint16_t PageSize() const { return pageSize_; }
  void SetVersion(std::uint16_t version) { version_ = version; }
  // At most 255 bytes are kept; the length goes out in one byte.
  void SetSerial(std::span<const std::uint8_t> serial);
  // The frame is kept as 1024 bytes: a shorter one is padded with zeros, a longer one cut.
  void SetScreen(std::uint16_t width, std::uint16_t height, std::span<const std::uint8_t> frame);

  bool InSession() const { return session_.has_value(); }
  // The current session's key; 0 outside a session.
  SessionKey CurrentKey() const { return session_.value_or(0); }
  const std::vector<ReceivedCommand>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  LoaderFaults& Faults() { return faults_; }

 private:
  // A reply still to be sent: literal bytes, or a stretch of memory read as it is sent.
  struct Segment {
    std::vector<std::uint8_t> bytes;
    std::uint64_t address = 0;
    std::uint64_t length = 0;
    bool fromMemory = false;
    std::uint64_t sent = 0;
  };

  bool Hung() const;
  // How many more bytes may cross the line before silentAfterBytes hangs the loader.
  std::uint64_t ByteBudget() const;
  void ParseRequests();
  static std::size_t RequestLength(std::uint8_t code);
  bool FixedBytesMatch() const;
  void Execute();
  ReceivedCommand Decode() const;
  void ExecuteKeyed(const ReceivedCommand& command);
  void OpenSession(ReceivedCommand& command);
  void BeginWrite(const ReceivedCommand& command);
  void ReceivePageByte(std::uint8_t byte);
  void CompletePage();
  void StorePage(std::uint64_t address);
  std::uint64_t ReplyLength(std::uint64_t length) const;
  void Reply(std::vector<std::uint8_t> bytes);
  void ReplyFromMemory(std::uint64_t address, std::uint64_t length);
  std::uint8_t MemoryByteForRead(std::uint64_t address) const;
  SessionKey NewKey();
  // The page size a page-size request answers, with the faults that change it applied.
  std::uint16_t AnswerPageSize();

  std::mt19937 keys_;
  std::vector<std::uint8_t> memory_;
  std::uint16_t pageSize_ = kDefaultPageSize;
  std::uint16_t version_ = kDefaultVersion;
  std::vector<std::uint8_t> serial_;
  std::uint16_t screenWidth_;
  std::uint16_t screenHeight_;
  std::array<std::uint8_t, kFrameBytes> screen_;
  LoaderFaults faults_;

  std::optional<SessionKey> session_;
  std::vector<std::uint8_t> request_;
  std::size_t requestsSeen_ = 0;
  std::uint64_t bytesExchanged_ = 0;
  bool pageSizeAsked_ = false;
  std::vector<ReceivedCommand> log_;

  // Page write in progress: the page size is the one in force when the request came.
  bool writing_ = false;
  std::uint64_t writeStart_ = 0;
  std::size_t writeCount_ = 0;
  std::size_t writeDone_ = 0;
  std::uint16_t writePageSize_ = 0;
  std::vector<std::uint8_t> page_;

  std::deque<Segment> replies_;
};

}  // namespace vemrak::sim
