/*
 * Tests SimulatedLoader, which takes request bytes through Receive, queues its answers for
 * TakeReply or PendingReply, and logs each command it parses. The helpers build requests byte by
 * byte: a keyed command is its code followed by the 32-bit session key, low byte first, and a page
 * request adds a 16-bit start page and a 16-bit count in the same order. Opening a session answers
 * with a four-byte key, and keyed commands are logged but refused unless they carry the current
 * key. Faults set through Faults() silence, cut, drop or corrupt replies, and the tests cover both
 * the plain protocol and each of these failures.
 */
#include "sim/simulated_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace vemrak::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::Field;
using ::testing::IsEmpty;
using ::testing::SizeIs;

constexpr std::uint32_t kSeed = 7;

Bytes Greeting() {
  return Bytes(kGreeting.begin(), kGreeting.end());
}
Bytes GreetingAnswer() {
  return Bytes(kGreetingAnswer.begin(), kGreetingAnswer.end());
}

// The mode byte is appended to kSessionOpening; the whole opening counts as five bytes in the
// byte-budget test.
Bytes Opening(std::uint8_t mode = 0) {
  Bytes bytes(kSessionOpening.begin(), kSessionOpening.end());
  bytes.push_back(mode);
  return bytes;
}

Bytes Keyed(std::uint8_t code, SessionKey key) {
  return {code, static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 24)};
}

// Nine bytes; start 127 and count 2 end in 0x7F, 0x00, 0x02, 0x00.
Bytes PageRequest(std::uint8_t code, SessionKey key, std::uint16_t start, std::uint16_t count) {
  Bytes bytes = Keyed(code, key);
  for (std::uint16_t value : {start, count}) {
    bytes.push_back(static_cast<std::uint8_t>(value));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
  }
  return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Counts up from first in uint8_t, so it wraps past 255 back to 0, as the 300-byte serial relies
// on.
Bytes Pattern(std::size_t size, std::uint8_t first) {
  Bytes bytes(size);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

class SimulatedLoaderTest : public ::testing::Test {
 protected:
  // Sends the request and takes whatever reply the loader has queued by then.
  Bytes Exchange(const Bytes& request) {
    loader_.Receive(request);
    return loader_.TakeReply();
  }

  // Checks the key reply is four bytes and returns the key as the loader holds it.
  SessionKey Open() {
    const Bytes reply = Exchange(Opening());
    EXPECT_THAT(reply, SizeIs(4));
    return loader_.CurrentKey();
  }

  // A fixed seed makes the session keys repeatable, which the twin test depends on.
  SimulatedLoader loader_{kSeed};
};

// The greeting is answered both outside and inside a session and neither opens nor closes one.
TEST_F(SimulatedLoaderTest, AnswersTheGreetingInAndOutOfASession) {
  EXPECT_EQ(Exchange(Greeting()), GreetingAnswer());
  const SessionKey key = Open();
  EXPECT_EQ(Exchange(Greeting()), GreetingAnswer());
  EXPECT_TRUE(loader_.InSession());
  EXPECT_EQ(loader_.CurrentKey(), key);
}

// The reply is the key low byte first, and the log keeps the mode byte exactly as it was sent.
TEST_F(SimulatedLoaderTest, SessionKeyIsSentLowByteFirstAndLogged) {
  const Bytes reply = Exchange(Opening(0x5A));
  ASSERT_THAT(reply, SizeIs(4));
  const SessionKey key = loader_.CurrentKey();
  EXPECT_EQ(reply,
            Bytes({static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
                   static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 24)}));
  EXPECT_THAT(loader_.Log(),
              ElementsAre(ReceivedCommand{.code = kOpenSessionCode, .key = key, .mode = 0x5A}));
}

// The twin never takes its replies, yet with the same seed it reaches the same key after each
// opening; consecutive keys differ.
TEST_F(SimulatedLoaderTest, EverySessionGetsAFreshKeyAndTheSeedRepeatsThem) {
  SimulatedLoader twin(kSeed);
  std::vector<SessionKey> keys;
  for (int i = 0; i < 3; ++i) {
    keys.push_back(Open());
    twin.Receive(Opening());
    EXPECT_EQ(twin.CurrentKey(), keys.back());
  }
  EXPECT_NE(keys[0], keys[1]);
  EXPECT_NE(keys[1], keys[2]);
}

struct KeyedCase {
  const char* name;
  std::uint8_t code;
  Bytes reply;
};

void PrintTo(const KeyedCase& c, std::ostream* os) {
  *os << c.name;
}

class KeyedReplyTest : public SimulatedLoaderTest,
                       public ::testing::WithParamInterface<KeyedCase> {};

// The set values show byte order: version 0x0210 is answered 0x10, 0x02 and page size 0x1234 as
// 0x34, 0x12.
TEST_P(KeyedReplyTest, RepliesWithTheRightBytes) {
  loader_.SetVersion(0x0210);
  loader_.SetPageSize(0x1234);
  // Includes a zero byte to show the serial is sent by its length byte, not ended at a zero.
  const Bytes serial{0x00, 0xAB, 0x7F};
  loader_.SetSerial(serial);
  const SessionKey key = Open();
  EXPECT_EQ(Exchange(Keyed(GetParam().code, key)), GetParam().reply);
}

// Close answers kSessionClosed, while erase and reset answer nothing.
INSTANTIATE_TEST_SUITE_P(
    Commands, KeyedReplyTest,
    ::testing::Values(KeyedCase{"CloseSession", kCloseSessionCode, {kSessionClosed}},
                      KeyedCase{"GetVersion", kGetVersionCode, {0x10, 0x02}},
                      KeyedCase{"GetSerialNumber", kGetSerialNumberCode, {3, 0x00, 0xAB, 0x7F}},
                      KeyedCase{"GetPageSize", kGetPageSizeCode, {0x34, 0x12}},
                      KeyedCase{"EraseMemory", kEraseMemoryCode, {}},
                      KeyedCase{"ResetComm", kResetCommCode, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty serial is answered by a lone length byte of 0; 300 bytes are cut to the 255 a length
// byte can count, giving a 256-byte reply.
TEST_F(SimulatedLoaderTest, SerialNumberOfNoneAndOfAllBytes) {
  const SessionKey key = Open();
  loader_.SetSerial({});
  EXPECT_EQ(Exchange(Keyed(kGetSerialNumberCode, key)), Bytes{0});
  const Bytes longest = Pattern(300, 0);
  loader_.SetSerial(longest);
  const Bytes reply = Exchange(Keyed(kGetSerialNumberCode, key));
  ASSERT_THAT(reply, SizeIs(256));
  EXPECT_EQ(reply[0], 255);
  EXPECT_TRUE(std::equal(reply.begin() + 1, reply.end(), longest.begin()));
}

// The log holds four entries: the version request before any session, the opening, the request
// with one key bit flipped, and the good one; only the opening and the last are accepted.
TEST_F(SimulatedLoaderTest, KeyedRequestsWithoutTheSessionKeyAreIgnored) {
  Exchange(Keyed(kGetVersionCode, 0x11223344));
  const SessionKey key = Open();
  EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key ^ 0x00010000)), IsEmpty());
  EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key)), SizeIs(2));
  EXPECT_THAT(loader_.Log(), ElementsAre(Field(&ReceivedCommand::accepted, false),
                                         Field(&ReceivedCommand::accepted, true),
                                         Field(&ReceivedCommand::accepted, false),
                                         Field(&ReceivedCommand::accepted, true)));
}

// Each pass opens a fresh session, ends it, and checks the key is 0 and the old key no longer gets
// a reply.
TEST_F(SimulatedLoaderTest, CloseSessionAndResetCommEndTheSession) {
  for (std::uint8_t ending : {kCloseSessionCode, kResetCommCode}) {
    const SessionKey key = Open();
    Exchange(Keyed(ending, key));
    EXPECT_FALSE(loader_.InSession());
    EXPECT_EQ(loader_.CurrentKey(), 0u);
    EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key)), IsEmpty());
  }
}

// The page read is received but its reply not taken, and the reset removes it so nothing stays
// pending.
TEST_F(SimulatedLoaderTest, ResetCommDropsAPageReadNotYetSent) {
  const SessionKey key = Open();
  loader_.Receive(PageRequest(kReadPagesCode, key, 0, 4));
  loader_.Receive(Keyed(kResetCommCode, key));
  EXPECT_EQ(loader_.PendingReply(), 0u);
}

// The reply is five header bytes plus 1024 data bytes; the header holds the geometry low byte
// first and the 60 in the fourth byte, and data beyond what SetScreen gave is zero.
TEST_F(SimulatedLoaderTest, ScreenReplyIsAlways1029BytesWhateverTheGeometry) {
  const SessionKey key = Open();
  const Bytes defaultReply = Exchange(Keyed(kReadScreenCode, key));
  ASSERT_THAT(defaultReply, SizeIs(1029));
  EXPECT_THAT(Bytes(defaultReply.begin(), defaultReply.begin() + 5), ElementsAre(0, 128, 0, 64, 0));

  loader_.SetScreen(0x0203, 60, Pattern(10, 1));
  const Bytes reply = Exchange(Keyed(kReadScreenCode, key));
  ASSERT_THAT(reply, SizeIs(1029));
  EXPECT_THAT(Bytes(reply.begin(), reply.begin() + 17),
              ElementsAre(0, 0x03, 0x02, 60, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0));
}

// Memory is filled with 0x00 first so the erase shows as a change.
TEST_F(SimulatedLoaderTest, EraseSetsAllMemoryToFF) {
  loader_.Memory().assign(kMemoryBytes, 0x00);
  const SessionKey key = Open();
  Exchange(Keyed(kEraseMemoryCode, key));
  EXPECT_EQ(loader_.Memory(), Bytes(kMemoryBytes, 0xFF));
}

// With 4096-byte pages page 127 is the last one in memory, so page 128 of the request lies beyond
// it and is sent as 0xFF.
TEST_F(SimulatedLoaderTest, ReadPagesSendsMemoryAndFFBeyondIt) {
  loader_.SetPageSize(4096);
  std::iota(loader_.Memory().end() - 4096, loader_.Memory().end(), std::uint8_t{0});
  const SessionKey key = Open();
  const Bytes reply = Exchange(PageRequest(kReadPagesCode, key, 127, 2));
  ASSERT_THAT(reply, SizeIs(8192));
  EXPECT_TRUE(std::equal(reply.begin(), reply.begin() + 4096, loader_.Memory().end() - 4096));
  EXPECT_EQ(Bytes(reply.begin() + 4096, reply.end()), Bytes(4096, 0xFF));
}

// The write request itself gets no reply; an acknowledgement comes only when a four-byte page is
// complete, so 3 bytes give none, the fourth one and the last 8 two. Pages 2 to 4 fill bytes 8 to
// 19, leaving 7 and 20 at 0xFF, and commands are parsed again afterwards.
TEST_F(SimulatedLoaderTest, WritePagesAcknowledgesAndStoresEachPage) {
  loader_.SetPageSize(4);
  const SessionKey key = Open();
  EXPECT_THAT(Exchange(PageRequest(kWritePagesCode, key, 2, 3)), IsEmpty());
  const Bytes data = Pattern(12, 0x40);
  EXPECT_THAT(Exchange(Bytes(data.begin(), data.begin() + 3)), IsEmpty());
  EXPECT_EQ(Exchange(Bytes(data.begin() + 3, data.begin() + 4)), Bytes{kPageAccepted});
  EXPECT_EQ(Exchange(Bytes(data.begin() + 4, data.end())), Bytes({kPageAccepted, kPageAccepted}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), loader_.Memory().begin() + 8));
  EXPECT_EQ(loader_.Memory()[7], 0xFF);
  EXPECT_EQ(loader_.Memory()[20], 0xFF);
  EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key)), SizeIs(2));
}

// While page data is expected, the five bytes of a reset command are stored as the page and
// acknowledged, and the session stays open.
TEST_F(SimulatedLoaderTest, PageDataIsNeverTakenForACommand) {
  loader_.SetPageSize(5);
  const SessionKey key = Open();
  loader_.Receive(PageRequest(kWritePagesCode, key, 0, 1));
  EXPECT_EQ(Exchange(Keyed(kResetCommCode, key)), Bytes{kPageAccepted});
  EXPECT_TRUE(loader_.InSession());
  EXPECT_TRUE(std::ranges::equal(Keyed(kResetCommCode, key), std::span(loader_.Memory()).first(5)));
}

// With two-byte pages, page 0 is stored and page 1 refused; its bytes are not stored, page 2 is
// never waited for, and the next keyed command is answered normally.
TEST_F(SimulatedLoaderTest, WriteStopsAtARefusedPageAndKeepsOnlyThePagesBefore) {
  loader_.SetPageSize(2);
  loader_.Faults().refusePage = 1;
  const SessionKey key = Open();
  loader_.Receive(PageRequest(kWritePagesCode, key, 0, 3));
  EXPECT_EQ(Exchange({1, 2, 3, 4}), Bytes({kPageAccepted, kPageRefused}));
  EXPECT_THAT(std::span(loader_.Memory()).first(4), ElementsAre(1, 2, 0xFF, 0xFF));
  EXPECT_THAT(Exchange(Keyed(kGetPageSizeCode, key)), ElementsAre(2, 0));
}

// With page size 0 each written page is complete at once and acknowledged, and a read sends no
// bytes.
TEST_F(SimulatedLoaderTest, PagesOfNoBytesAreAcknowledgedAtOnce) {
  loader_.SetPageSize(0);
  const SessionKey key = Open();
  EXPECT_EQ(Exchange(PageRequest(kWritePagesCode, key, 0, 3)), Bytes(3, kPageAccepted));
  EXPECT_THAT(Exchange(PageRequest(kReadPagesCode, key, 0, 3)), IsEmpty());
}

// The stray bytes are dropped without a log entry, and the greeting found behind them is the only
// command logged.
TEST_F(SimulatedLoaderTest, StrayBytesAreDroppedAndAGreetingBehindThemIsFound) {
  const Bytes noise{0x00, 0x4C, 0x4C, 0xA6, 0x99};
  EXPECT_EQ(Exchange(Concat({noise, {0x4C}, Greeting()})), GreetingAnswer());
  EXPECT_THAT(loader_.Log(), ElementsAre(Field(&ReceivedCommand::code, kGreetingCode)));
}

// The two bytes of an unfinished version request are lost with the power cycle, the old key stops
// working, and memory keeps what was written.
TEST_F(SimulatedLoaderTest, PowerCycleEndsTheSessionAndKeepsTheMemory) {
  const SessionKey key = Open();
  loader_.Memory()[3] = 0x33;
  loader_.Receive(Bytes{kGetVersionCode, 0x01});
  loader_.PowerCycle();
  EXPECT_FALSE(loader_.InSession());
  EXPECT_EQ(loader_.Memory()[3], 0x33);
  EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key)), IsEmpty());
  EXPECT_EQ(Exchange(Greeting()), GreetingAnswer());
}

// A silent loader neither answers nor logs; turning the fault off makes it answer again.
TEST_F(SimulatedLoaderTest, SilentLoaderTakesNothingIn) {
  loader_.Faults().silent = true;
  EXPECT_THAT(Exchange(Greeting()), IsEmpty());
  EXPECT_THAT(loader_.Log(), IsEmpty());
  loader_.Faults().silent = false;
  EXPECT_EQ(Exchange(Greeting()), GreetingAnswer());
}

// The greeting and the opening use up the two requests; the third gets no reply and is not logged.
TEST_F(SimulatedLoaderTest, FallsSilentAfterTheGivenNumberOfRequests) {
  loader_.Faults().silentAfterRequests = 2;
  EXPECT_EQ(Exchange(Greeting()), GreetingAnswer());
  const SessionKey key = Open();
  EXPECT_THAT(Exchange(Keyed(kGetVersionCode, key)), IsEmpty());
  EXPECT_THAT(loader_.Log(), SizeIs(2));
}

// Counted both ways: the opening (5 bytes in, 4 out), the write's request (9 in), then the
// budget ends 3 bytes into the second page, which is never stored nor acknowledged, and a reply
// under way is cut where the count ends.
TEST_F(SimulatedLoaderTest, HangsInTheMiddleOfATransferAfterTheGivenBytes) {
  loader_.SetPageSize(4);
  loader_.Faults().silentAfterBytes = 5 + 4 + 9 + 4 + 1 + 3;
  const SessionKey key = Open();
  loader_.Receive(PageRequest(kWritePagesCode, key, 0, 2));
  EXPECT_EQ(Exchange({1, 2, 3, 4}), Bytes{kPageAccepted});
  EXPECT_THAT(Exchange({5, 6, 7, 8}), IsEmpty());
  EXPECT_THAT(std::span(loader_.Memory()).first(8),
              ElementsAre(1, 2, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF));
  EXPECT_THAT(Exchange(Greeting()), IsEmpty());

  SimulatedLoader reading{kSeed};
  // Here the budget covers the opening both ways and the nine-byte request, then only 6 of the 16
  // reply bytes, so the reply is cut to 6.
  reading.Faults().silentAfterBytes = 5 + 4 + 9 + 6;
  reading.Receive(Opening());
  reading.TakeReply();
  reading.Receive(PageRequest(kReadPagesCode, reading.CurrentKey(), 0, 2));
  EXPECT_EQ(reading.PendingReply(), 6u);
  EXPECT_THAT(reading.TakeReply(), SizeIs(6));
}

TEST_F(SimulatedLoaderTest, WrongGreetingByte) {
  // Only the byte at index 4 of the answer is replaced.
  loader_.Faults().wrongGreeting = GreetingFault{.index = 4, .value = 0x00};
  EXPECT_THAT(Exchange(Greeting()), ElementsAre(0x4C, 0x59, 0xB2, 0xED, 0x00));
}

TEST_F(SimulatedLoaderTest, CorruptsOneByteOnReadBackOnly) {
  loader_.SetPageSize(4);
  // Address 5 is the second byte of page 1, so 0xFF XOR 0x81 gives 0x7E in the reply while memory
  // stays 0xFF.
  loader_.Faults().corruptRead = ReadCorruption{.address = 5, .xorMask = 0x81};
  const SessionKey key = Open();
  EXPECT_THAT(Exchange(PageRequest(kReadPagesCode, key, 1, 1)),
              ElementsAre(0xFF, 0x7E, 0xFF, 0xFF));
  EXPECT_EQ(loader_.Memory()[5], 0xFF);
}

struct ShortReplyCase {
  const char* name;
  std::optional<std::size_t> cut;
  bool dropLast;
  Bytes greeting;
  std::size_t pageReadBytes;
};

void PrintTo(const ShortReplyCase& c, std::ostream* os) {
  *os << c.name;
}

class ShortReplyTest : public SimulatedLoaderTest,
                       public ::testing::WithParamInterface<ShortReplyCase> {};

TEST_P(ShortReplyTest, EveryReplyIsShortened) {
  loader_.SetPageSize(8);
  // The faults are set after the session opens so the key reply comes whole.
  const SessionKey key = Open();
  loader_.Faults().replyCut = GetParam().cut;
  loader_.Faults().dropLastReplyByte = GetParam().dropLast;
  EXPECT_EQ(Exchange(Greeting()), GetParam().greeting);
  EXPECT_THAT(Exchange(PageRequest(kReadPagesCode, key, 0, 2)), SizeIs(GetParam().pageReadBytes));
}

// The cut applies to every reply: the greeting goes from 5 to 3 bytes and the 16-byte page read to
// 3; dropping the last byte gives 4 and 15.
INSTANTIATE_TEST_SUITE_P(
    Faults, ShortReplyTest,
    ::testing::Values(ShortReplyCase{"CutToThree", 3, false, {0x4C, 0x59, 0xB2}, 3},
                      ShortReplyCase{"CutToNothing", 0, false, {}, 0},
                      ShortReplyCase{
                          "LastByteDropped", std::nullopt, true, {0x4C, 0x59, 0xB2, 0xED}, 15}),
    [](const auto& info) { return std::string(info.param.name); });

// With one-byte pages each acknowledgement is a one-byte reply, so dropping the last byte leaves
// none, though both pages are still stored.
TEST_F(SimulatedLoaderTest, DroppedLastByteLosesEveryAcknowledgement) {
  loader_.SetPageSize(1);
  loader_.Faults().dropLastReplyByte = true;
  loader_.Receive(Opening());
  const SessionKey key = loader_.CurrentKey();
  loader_.TakeReply();
  loader_.Receive(PageRequest(kWritePagesCode, key, 0, 2));
  EXPECT_THAT(Exchange({0x10, 0x20}), IsEmpty());
  EXPECT_THAT(std::span(loader_.Memory()).first(2), ElementsAre(0x10, 0x20));
}

}  // namespace
}  // namespace vemrak::sim
