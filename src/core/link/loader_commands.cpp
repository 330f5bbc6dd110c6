/*
 * Encodes each loader request as a code byte, a little-endian session key and, for page transfers,
 * a start page and a count, and decodes the fixed-size replies. Every reply read goes through
 * Receive, which records the first short reply in missing_; under MissingReplyPolicy::kStop,
 * Halted then tells callers to ask nothing more, and ReadPages breaks off. Page transfers first
 * ask the loader's page size and, while a PageSizeHold lives, move nothing when the answer differs
 * from the held size, keeping the first such change in change_.
 */
#include "core/link/loader_commands.h"

#include <algorithm>

namespace vemrak {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void PutKey(std::uint8_t* out, SessionKey key) {
  // Little-endian: key 0x11223344 goes out as 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<std::uint8_t>(key >> (8 * i));
}

void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t GetU16(const std::uint8_t* in) {
  // Low byte first: bytes 0x34 0x12 give 0x1234.
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

}  // namespace

bool LoaderCommands::SendKeyed(std::uint8_t code, SessionKey key) {
  // Code in byte 0; the other four start at zero until PutKey fills them.
  std::array<std::uint8_t, 5> request{code};
  PutKey(&request[1], key);
  return link_.SendBytes(request.data(), static_cast<int>(request.size()));
}

bool LoaderCommands::Receive(std::uint8_t* buffer, std::size_t count, LoaderRequest request,
                             std::uint16_t page) {
  const bool ok = link_.ReceiveBytes(buffer, static_cast<int>(count));
  // A driver success that delivered fewer bytes than asked, as after a read time-out, still counts
  // as short.
  if (ok && link_.LastReceived() >= count) return true;
  // Only the first shortfall is kept until ForgetMissingReply, so the earliest one stays the one
  // reported.
  if (!missing_) missing_ = MissingReply{request, count, link_.LastReceived(), page};
  return false;
}

void LoaderCommands::HoldPageSize(std::uint16_t pageSize) {
  held_ = pageSize;
  // A new hold starts with no recorded change, so a change seen under an earlier hold is not
  // reported against this one.
  change_.reset();
}

void LoaderCommands::ReleasePageSize() {
  held_.reset();
}

bool LoaderCommands::Handshake() {
  // The reply lands on the request bytes, so a byte that never arrives keeps the greeting's value
  // and a silent device fails at the second byte.
  std::array<std::uint8_t, 5> buffer = kGreetingRequest;
  // The send and receive results are ignored; only the comparison of the bytes decides.
  link_.SendBytes(buffer.data(), static_cast<int>(buffer.size()));
  link_.ReceiveBytes(buffer.data(), static_cast<int>(buffer.size()));
  greeting_ = {buffer, std::min<std::size_t>(link_.LastReceived(), buffer.size())};
  return buffer == kGreetingReply;
}

SessionKey LoaderCommands::OpenSession(std::uint8_t mode) {
  std::array<std::uint8_t, 5> request{kOpenSessionCode[0], kOpenSessionCode[1], kOpenSessionCode[2],
                                      kOpenSessionCode[3], mode};
  link_.SendBytes(request.data(), static_cast<int>(request.size()));
  std::array<std::uint8_t, 4> reply{};
  // The zeroed reply means a silent device yields key 0 when the caller carries on.
  Receive(reply.data(), reply.size(), LoaderRequest::kOpenSession);
  return static_cast<SessionKey>(reply[0]) | static_cast<SessionKey>(reply[1]) << 8 |
         static_cast<SessionKey>(reply[2]) << 16 | static_cast<SessionKey>(reply[3]) << 24;
}

bool LoaderCommands::CloseSession(SessionKey key) {
  SendKeyed(kCloseSession, key);
  std::uint8_t reply = 0;
  Receive(&reply, 1, LoaderRequest::kCloseSession);
  // A missing reply leaves reply at 0, which reads as failure.
  return reply != 0;
}

std::uint16_t LoaderCommands::GetVersion(SessionKey key) {
  SendKeyed(kGetVersion, key);
  std::array<std::uint8_t, 2> reply{};
  Receive(reply.data(), reply.size(), LoaderRequest::kGetVersion);
  return GetU16(reply.data());
}

void LoaderCommands::GetSerialNumber(SessionKey key, std::string& text) {
  SendKeyed(kGetSerialNumber, key);
  std::uint8_t length = 0;
  Receive(&length, 1, LoaderRequest::kGetSerialNumber);
  // 255 is the largest length one byte can announce, so every length fits.
  std::array<std::uint8_t, 255> bytes{};
  // Issued even for a length of 0, as a read of zero bytes.
  Receive(bytes.data(), length, LoaderRequest::kGetSerialNumber);
  text.clear();
  for (int i = 0; i < length; ++i) {
    // High nibble first: byte 0x3A becomes "3A".
    text += kHexDigits[bytes[i] >> 4];
    text += kHexDigits[bytes[i] & 0x0F];
  }
}

ScreenReply LoaderCommands::ReadScreen(SessionKey key) {
  SendKeyed(kReadScreen, key);
  ScreenReply screen;
  std::uint8_t ignored = 0;
  std::array<std::uint8_t, 2> width{};
  std::array<std::uint8_t, 2> height{};
  // Remembered so that the rewrite below touches only a shortfall this command recorded.
  const bool missingBefore = missing_.has_value();
  std::size_t arrived = 0;
  const auto piece = [&](std::uint8_t* buffer, std::size_t count) {
    Receive(buffer, count, LoaderRequest::kReadScreen);
    // Totals the bytes of all four pieces; every piece is read even after a short one.
    arrived += link_.LastReceived();
  };
  piece(&ignored, 1);
  piece(width.data(), width.size());
  piece(height.data(), height.size());
  piece(screen.frame.data(), screen.frame.size());
  // Told as one reply, so that the user sees how much of the screen came.
  if (!missingBefore && missing_) {
    // Whole-reply counts: a frame cut after 600 of its 1024 bytes reports 605 of 1029.
    missing_->expected = kScreenReplyBytes;
    missing_->received = arrived;
  }
  screen.width = GetU16(width.data());
  screen.height = GetU16(height.data());
  return screen;
}

std::uint16_t LoaderCommands::GetPageSize(SessionKey key) {
  SendKeyed(kGetPageSize, key);
  std::array<std::uint8_t, 2> reply{};
  // Prefilled so that a missing reply reads as kMissingPageSize rather than 0.
  PutU16(reply.data(), kMissingPageSize);
  Receive(reply.data(), reply.size(), LoaderRequest::kGetPageSize);
  return GetU16(reply.data());
}

bool LoaderCommands::EraseMemory(SessionKey key) {
  return SendKeyed(kEraseMemory, key);
}

bool LoaderCommands::ResetComm(SessionKey key) {
  return SendKeyed(kResetComm, key);
}

void LoaderCommands::SendPageRequest(std::uint8_t code, SessionKey key, std::uint16_t startPage,
                                     std::uint16_t pageCount) {
  std::array<std::uint8_t, 9> request{code};
  PutKey(&request[1], key);
  PutU16(&request[5], startPage);
  PutU16(&request[7], pageCount);
  // Nine bytes: code, key in 1 to 4, start page in 5 and 6, page count in 7 and 8, all low byte
  // first.
  link_.SendBytes(request.data(), static_cast<int>(request.size()));
}

std::optional<std::size_t> LoaderCommands::TransferPageSize(SessionKey key, LoaderRequest request) {
  const std::uint16_t pageSize = GetPageSize(key);
  // Checked after the page-size request, so under kStop a short size reply ends the transfer
  // before the page request is sent.
  if (Halted()) return std::nullopt;
  if (held_ && pageSize != *held_) {
    // Pages counted at 256 and an answer of 512 record {request, 256, 512}; only the first
    // mismatch is kept.
    if (!change_) change_ = PageSizeChange{request, *held_, pageSize};
    return std::nullopt;
  }
  return pageSize;
}

void LoaderCommands::StartGauge(std::uint16_t pageCount) {
  // With no gauge, progress is reported nowhere.
  if (gauge_ == nullptr) return;
  gauge_->SetProgress(0);
  gauge_->SetMaxValue(pageCount);
}

void LoaderCommands::AdvanceGauge() {
  if (gauge_ != nullptr) gauge_->SetProgress(gauge_->Progress() + 1);
}

bool LoaderCommands::ReadPages(SessionKey key, std::span<std::uint8_t> data,
                               std::uint16_t startPage, std::uint16_t pageCount,
                               std::uint16_t* received) {
  if (received != nullptr) *received = 0;
  const std::optional<std::size_t> size = TransferPageSize(key, LoaderRequest::kReadPages);
  if (!size) return false;
  const std::size_t pageSize = *size;
  SendPageRequest(kReadPages, key, startPage, pageCount);
  StartGauge(pageCount);
  std::uint16_t whole = 0;
  bool gap = false;  // a page before this one came short
  bool result = true;
  for (std::uint16_t i = 0; i < pageCount; ++i) {
    // Page 3 of 256-byte pages starts at offset 768.
    const std::size_t offset = i * pageSize;
    // Tested before each read so nothing is written past data; the result becomes false and the
    // loop stops.
    if (offset + pageSize > data.size()) {
      result = false;
      break;
    }
    const bool arrived = Receive(data.data() + offset, pageSize, LoaderRequest::kReadPages, i);
    // Under kCarryOn the loop goes on, and a short page keeps whatever bytes reached it.
    if (!arrived && StopsAtMissingReply()) break;
    gap = gap || !arrived;
    // Counts the leading run of full pages: with pages 0 and 1 full, 2 short and 3 full, whole
    // stays 2.
    if (!gap) whole = static_cast<std::uint16_t>(i + 1);
    AdvanceGauge();
  }
  if (received != nullptr) *received = whole;
  // Short pages under kCarryOn still leave the result true; only received tells them apart.
  return result;
}

bool LoaderCommands::WritePages(SessionKey key, std::span<const std::uint8_t> data,
                                std::uint16_t startPage, std::uint16_t pageCount,
                                std::uint16_t* acknowledged) {
  if (acknowledged != nullptr) *acknowledged = 0;
  const std::optional<std::size_t> size = TransferPageSize(key, LoaderRequest::kWritePages);
  if (!size) return false;
  const std::size_t pageSize = *size;
  SendPageRequest(kWritePages, key, startPage, pageCount);
  StartGauge(pageCount);
  std::uint16_t done = 0;
  for (; done < pageCount; ++done) {
    const std::size_t offset = done * pageSize;
    // A page that does not fit stops the write, so done stays below pageCount and the result is
    // false.
    if (offset + pageSize > data.size()) break;
    link_.SendBytes(data.data() + offset, static_cast<int>(pageSize));
    // Zero before every acknowledgement: a loader that falls silent stops the write at once.
    std::uint8_t ack = 0;
    Receive(&ack, 1, LoaderRequest::kWritePages, done);
    if (ack == 0) break;
    AdvanceGauge();
  }
  if (acknowledged != nullptr) *acknowledged = done;
  // True only when every page was acknowledged.
  return done == pageCount;
}

}  // namespace vemrak
