/*
 * Emulates the instrument's loader one byte at a time. Receive feeds each host byte into request_
 * (or into page_ while a page write runs); ParseRequests frames a whole request, and Execute
 * decodes, logs and carries it out, queueing any answer as a Segment in replies_. PendingReply and
 * TakeReply drain that queue in order, reading memory only at the moment a memory segment is sent.
 * The faults in faults_ are consulted along the way: Hung gates input, ByteBudget caps what may
 * still cross the line in either direction, ReplyLength trims each reply, and CompletePage and
 * AnswerPageSize apply their own faults.
 */
#include "sim/simulated_loader.h"

#include <csignal>

#include <algorithm>
#include <limits>

#include "sim/default_screen.h"

namespace vemrak::sim {
namespace {

// Code byte plus the four key bytes that KeyAt reads from offset 1; a page request adds two 16-bit
// fields, start at offset 5 and count at offset 7.
constexpr std::size_t kShortRequest = 5;
constexpr std::size_t kPageRequest = 9;

// Low byte first: {0x34, 0x12} gives 0x1234.
std::uint16_t U16At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Little-endian, so bytes {k0, k1, k2, k3} give k0 + 2^8 k1 + 2^16 k2 + 2^24 k3, matching
// SessionKey.
SessionKey KeyAt(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  SessionKey key = 0;
  for (std::size_t i = 0; i < 4; ++i)
    key |= static_cast<SessionKey>(bytes[offset + i]) << (8 * i);
  return key;
}

// Low byte first, the same order in which U16At reads.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// Memory starts filled with kMemoryFill, as after an erase.
SimulatedLoader::SimulatedLoader(std::uint32_t seed)
    : keys_(seed),
      memory_(kMemoryBytes, kMemoryFill),
      serial_(kDefaultSerial.begin(), kDefaultSerial.end()),
      screenWidth_(kScreenWidth),
      screenHeight_(kScreenHeight),
      screen_(DefaultScreenFrame()) {}

SimulatedLoader::SimulatedLoader() : SimulatedLoader(std::random_device{}()) {}

// Only the first 255 bytes are kept, because the reply sends the length in a single byte.
void SimulatedLoader::SetSerial(std::span<const std::uint8_t> serial) {
  serial_.assign(serial.begin(), serial.begin() + std::min<std::size_t>(serial.size(), 255));
}

// Width and height are stored as given and are not checked against the frame; zeroing first leaves
// the tail of a short frame at 0.
void SimulatedLoader::SetScreen(std::uint16_t width, std::uint16_t height,
                                std::span<const std::uint8_t> frame) {
  screenWidth_ = width;
  screenHeight_ = height;
  screen_.fill(0);
  std::copy_n(frame.begin(), std::min(frame.size(), screen_.size()), screen_.begin());
}

// Any one of the three conditions hangs the loader; requestsSeen_ counts every framed request,
// including keyed ones that were refused.
bool SimulatedLoader::Hung() const {
  return faults_.silent ||
         (faults_.silentAfterRequests && requestsSeen_ >= *faults_.silentAfterRequests) ||
         ByteBudget() == 0;
}

// The min keeps the subtraction from wrapping: with silentAfterBytes 10 and 12 bytes exchanged,
// the budget is 0.
std::uint64_t SimulatedLoader::ByteBudget() const {
  if (!faults_.silentAfterBytes) return std::numeric_limits<std::uint64_t>::max();
  return *faults_.silentAfterBytes - std::min(*faults_.silentAfterBytes, bytesExchanged_);
}

// A hung loader drops the byte without counting it. Otherwise the byte counts against the budget
// before it is routed. During a page write it bypasses framing entirely.
void SimulatedLoader::Receive(std::uint8_t byte) {
  if (Hung()) return;
  ++bytesExchanged_;
  if (writing_) {
    ReceivePageByte(byte);
    return;
  }
  request_.push_back(byte);
  ParseRequests();
}

// A hang that starts partway through the span drops the remaining bytes.
void SimulatedLoader::Receive(std::span<const std::uint8_t> bytes) {
  for (std::uint8_t byte : bytes)
    Receive(byte);
}

// A return of 0 marks an unknown code, which ParseRequests drops on its own.
std::size_t SimulatedLoader::RequestLength(std::uint8_t code) {
  switch (code) {
    case kGreetingCode:
    case kOpenSessionCode:
    case kCloseSessionCode:
    case kGetVersionCode:
    case kGetSerialNumberCode:
    case kReadScreenCode:
    case kGetPageSizeCode:
    case kEraseMemoryCode:
    case kResetCommCode:
      return kShortRequest;
    case kReadPagesCode:
    case kWritePagesCode:
      return kPageRequest;
    default:
      return 0;
  }
}

// Called only once request_ holds a full request. The greeting must match all five bytes. The
// session opening is checked on its first four bytes only, because the fifth is the mode. Keyed
// requests have no fixed bytes beyond the code.
bool SimulatedLoader::FixedBytesMatch() const {
  if (request_[0] == kGreetingCode) return std::ranges::equal(request_, kGreeting);
  if (request_[0] == kOpenSessionCode) {
    return std::equal(kSessionOpening.begin(), kSessionOpening.end(), request_.begin());
  }
  return true;
}

// Bytes arrive one at a time, so request_ never grows past one request's length and at most one
// request completes per call.
void SimulatedLoader::ParseRequests() {
  while (!request_.empty()) {
    const std::size_t length = RequestLength(request_[0]);
    // Fixed bytes are judged only when the request is complete. With request_ {0x4C, 0x4C, 0xA6,
    // 0xB2, 0x12} the check fails, so the first byte goes; the four left wait below for the final
    // 0x47.
    if (length == 0 || (request_.size() == length && !FixedBytesMatch())) {
      request_.erase(request_.begin());
      continue;
    }
    if (request_.size() < length) return;
    Execute();
    request_.clear();
    return;
  }
}

// A greeting carries nothing and an opening carries only its mode, so both keep accepted = true. A
// keyed request is accepted only if a session exists and its key matches.
ReceivedCommand SimulatedLoader::Decode() const {
  ReceivedCommand command{.code = request_[0]};
  if (command.code == kGreetingCode) return command;
  if (command.code == kOpenSessionCode) {
    command.mode = request_[4];
    return command;
  }
  command.key = KeyAt(request_, 1);
  if (request_.size() == kPageRequest) {
    command.start = U16At(request_, 5);
    command.count = U16At(request_, 7);
  }
  command.accepted = session_.has_value() && *session_ == command.key;
  return command;
}

// The interrupt fires on request N+1, before that request is served: with interruptAfterRequests =
// 2 it fires on the third request. The command is logged after it is carried out, so a session
// opening is logged with the key OpenSession handed out. A refused keyed request is logged but
// gets no answer.
void SimulatedLoader::Execute() {
  ReceivedCommand command = Decode();
  ++requestsSeen_;
  if (faults_.interruptAfterRequests && requestsSeen_ == *faults_.interruptAfterRequests + 1) {
    if (faults_.interrupt)
      faults_.interrupt();
    else
      std::raise(SIGINT);
  }
  if (command.code == kGreetingCode) {
    std::vector<std::uint8_t> answer(kGreetingAnswer.begin(), kGreetingAnswer.end());
    // An index past the last answer byte leaves the greeting unchanged.
    if (faults_.wrongGreeting && faults_.wrongGreeting->index < answer.size()) {
      answer[faults_.wrongGreeting->index] = faults_.wrongGreeting->value;
    }
    Reply(std::move(answer));
  } else if (command.code == kOpenSessionCode) {
    OpenSession(command);
  } else if (command.accepted) {
    ExecuteKeyed(command);
  }
  log_.push_back(command);
}

// Redraws until the key differs from the open session's key, so a reopened session always gets a
// new key.
SessionKey SimulatedLoader::NewKey() {
  SessionKey key = keys_();
  while (session_ && key == *session_)
    key = keys_();
  return key;
}

// Replaces any open session. The mode is logged but not acted on, and the key is sent low byte
// first.
void SimulatedLoader::OpenSession(ReceivedCommand& command) {
  session_ = NewKey();
  command.key = *session_;
  std::vector<std::uint8_t> answer;
  for (int i = 0; i < 4; ++i)
    answer.push_back(static_cast<std::uint8_t>(*session_ >> (8 * i)));
  Reply(std::move(answer));
}

// Erase, write and reset-comm queue no answer here; a write is acknowledged per page by
// CompletePage. Reset-comm also discards replies not yet taken.
void SimulatedLoader::ExecuteKeyed(const ReceivedCommand& command) {
  std::vector<std::uint8_t> answer;
  switch (command.code) {
    case kCloseSessionCode:
      session_.reset();
      Reply({kSessionClosed});
      break;
    case kGetVersionCode:
      PutU16(answer, version_);
      Reply(std::move(answer));
      break;
    case kGetSerialNumberCode:
      // Length byte, then the digits; sized up front (GCC 12 misreads a push_back + insert).
      answer.assign(1 + serial_.size(), static_cast<std::uint8_t>(serial_.size()));
      std::copy(serial_.begin(), serial_.end(), answer.begin() + 1);
      Reply(std::move(answer));
      break;
    // A zero byte, width, height, then the 1024-byte frame: 1029 bytes in all.
    case kReadScreenCode:
      answer.push_back(0);
      PutU16(answer, screenWidth_);
      PutU16(answer, screenHeight_);
      answer.insert(answer.end(), screen_.begin(), screen_.end());
      Reply(std::move(answer));
      break;
    case kGetPageSizeCode:
      PutU16(answer, AnswerPageSize());
      Reply(std::move(answer));
      break;
    case kEraseMemoryCode:
      memory_.assign(kMemoryBytes, kMemoryFill);
      break;
    case kReadPagesCode:
      // The products are computed in 64 bits so that 65535 pages of 65535 bytes cannot overflow.
      // Bytes are read from memory as they are sent, and addresses past the end read as
      // kMemoryFill.
      ReplyFromMemory(std::uint64_t{command.start} * pageSize_,
                      std::uint64_t{command.count} * pageSize_);
      break;
    case kWritePagesCode:
      BeginWrite(command);
      break;
    case kResetCommCode:
      session_.reset();
      replies_.clear();
      break;
    default:
      break;
  }
}

// The page size is latched, so a page-size answer that arrives mid-write does not change how the
// incoming bytes are cut into pages. A count of 0 never enters write mode and sends no reply.
void SimulatedLoader::BeginWrite(const ReceivedCommand& command) {
  writePageSize_ = pageSize_;
  writeStart_ = std::uint64_t{command.start} * writePageSize_;
  writeCount_ = command.count;
  writeDone_ = 0;
  page_.clear();
  writing_ = writeCount_ > 0;
  // Pages of no bytes are complete as soon as they are announced.
  while (writing_ && writePageSize_ == 0)
    CompletePage();
}

void SimulatedLoader::ReceivePageByte(std::uint8_t byte) {
  page_.push_back(byte);
  if (page_.size() == writePageSize_) CompletePage();
}

// refusePage is a zero-based index within this write. A refused page is discarded unstored and the
// write ends. Otherwise, with start 2, page size 256 and page index 2, the page goes to 512 + 512
// = 1024.
void SimulatedLoader::CompletePage() {
  if (faults_.refusePage && *faults_.refusePage == writeDone_) {
    writing_ = false;
    page_.clear();
    Reply({kPageRefused});
    return;
  }
  StorePage(writeStart_ + std::uint64_t{writeDone_} * writePageSize_);
  page_.clear();
  ++writeDone_;
  writing_ = writeDone_ < writeCount_;
  Reply({kPageAccepted});
}

// Addresses past the end of memory are dropped, and a page that runs past the end is cut at it.
void SimulatedLoader::StorePage(std::uint64_t address) {
  if (address >= memory_.size()) return;
  const std::size_t room = memory_.size() - static_cast<std::size_t>(address);
  std::copy_n(page_.begin(), std::min(room, page_.size()),
              memory_.begin() + static_cast<std::ptrdiff_t>(address));
}

// The cut is applied first, then the last-byte drop: a 5-byte greeting with replyCut 3 and
// dropLastReplyByte goes out as 2 bytes.
std::uint64_t SimulatedLoader::ReplyLength(std::uint64_t length) const {
  if (faults_.replyCut) length = std::min<std::uint64_t>(length, *faults_.replyCut);
  if (faults_.dropLastReplyByte && length > 0) --length;
  return length;
}

// A reply cut to nothing is never queued, so the host sees no answer at all.
void SimulatedLoader::Reply(std::vector<std::uint8_t> bytes) {
  bytes.resize(static_cast<std::size_t>(ReplyLength(bytes.size())));
  if (bytes.empty()) return;
  const std::uint64_t length = bytes.size();
  replies_.push_back(Segment{.bytes = std::move(bytes), .address = 0, .length = length});
}

void SimulatedLoader::ReplyFromMemory(std::uint64_t address, std::uint64_t length) {
  length = ReplyLength(length);
  if (length == 0) return;
  replies_.push_back(
      Segment{.bytes = {}, .address = address, .length = length, .fromMemory = true});
}

// Corruption is applied on every read of that address; memory itself stays correct.
std::uint8_t SimulatedLoader::MemoryByteForRead(std::uint64_t address) const {
  std::uint8_t value = address < memory_.size() ? memory_[address] : kMemoryFill;
  if (faults_.corruptRead && faults_.corruptRead->address == address) {
    value ^= faults_.corruptRead->xorMask;
  }
  return value;
}

std::uint64_t SimulatedLoader::PendingReply() const {
  std::uint64_t pending = 0;
  for (const Segment& segment : replies_)
    pending += segment.length - segment.sent;
  return std::min(pending, ByteBudget());
}

// out is first trimmed to the byte budget, so silentAfterBytes can cut a reply in the middle. A
// partly sent segment keeps its offset in sent until the next call.
std::size_t SimulatedLoader::TakeReply(std::span<std::uint8_t> out) {
  out = out.first(static_cast<std::size_t>(std::min<std::uint64_t>(out.size(), ByteBudget())));
  std::size_t taken = 0;
  while (taken < out.size() && !replies_.empty()) {
    Segment& segment = replies_.front();
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>(out.size() - taken, segment.length - segment.sent));
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint64_t at = segment.sent + i;
      out[taken + i] = segment.fromMemory ? MemoryByteForRead(segment.address + at)
                                          : segment.bytes[static_cast<std::size_t>(at)];
    }
    segment.sent += count;
    taken += count;
    if (segment.sent == segment.length) replies_.pop_front();
  }
  bytesExchanged_ += taken;
  return taken;
}

// Sized to everything pending within the budget, then shrunk to what was actually copied.
std::vector<std::uint8_t> SimulatedLoader::TakeReply() {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(PendingReply()));
  out.resize(TakeReply(std::span<std::uint8_t>(out)));
  return out;
}

// Drops the session, any partial request, an unfinished write and all pending replies. Memory,
// faults, counters, log and page size are kept.
void SimulatedLoader::PowerCycle() {
  session_.reset();
  request_.clear();
  writing_ = false;
  page_.clear();
  replies_.clear();
}

// Queued answers come first and also set the size that later transfers use. Drift applies only
// from the second request on: from 256 with drift 100 the answers are 256, 156, 56, then 156,
// because 56 is not above 100.
std::uint16_t SimulatedLoader::AnswerPageSize() {
  if (!faults_.pageSizeAnswers.empty()) {
    pageSize_ = faults_.pageSizeAnswers.front();
    faults_.pageSizeAnswers.pop_front();
  } else if (faults_.pageSizeDrift != 0 && pageSizeAsked_) {
    const std::uint16_t drift = faults_.pageSizeDrift;
    pageSize_ =
        static_cast<std::uint16_t>(pageSize_ > drift ? pageSize_ - drift : pageSize_ + drift);
  }
  pageSizeAsked_ = true;
  return pageSize_;
}

}  // namespace vemrak::sim
