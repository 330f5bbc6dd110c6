/*
 * Drives LoaderCommands against a FakeBackend that records every write and read and hands out
 * queued reply bytes. The tests check the bytes each command sends, the read counts it asks for,
 * and how it turns full, short or missing replies into values. SetUp opens the port and then
 * clears the recorded calls, so only command traffic is judged. Parameter tables cover the keyed
 * requests, the handshake, serial numbers and missing-reply reports. Fixed tests cover page reads
 * and writes, the stop-or-carry-on policy for short replies, and the progress gauge.
 */
#include "core/link/loader_commands.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_backend.h"
#include "support/recording_gauge.h"

namespace vemrak {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeBackend;
using testing::RecordingGauge;
using Bytes = std::vector<std::uint8_t>;

constexpr SessionKey kKey = 0x7F80FF00;  // arrives as 00 FF 80 7F

class LoaderCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every command needs an open port, and an ASSERT in SetUp ends the test here rather than
    // letting each later expectation fail against a closed link.
    ASSERT_TRUE(link.OpenPort(0, kBaudRate));
    // This drops the calls the open itself made, so Writes() and ReadCounts() see only what the
    // command under test did.
    fake.calls.clear();
  }

  // The reads issued after the port was opened, as the counts they asked for.
  std::vector<std::uint32_t> ReadCounts() const {
    std::vector<std::uint32_t> counts;
    // Writes are skipped, and args[0] of each Read is the byte count it asked for; a 2-byte read
    // followed by a 1024-byte read yields {2, 1024}.
    for (const auto& call : fake.calls)
      if (call.name == "Read") counts.push_back(call.args[0]);
    return counts;
  }

  FakeBackend fake;
  // Members are built in declaration order and destroyed in reverse, so scope exists for the whole
  // life of link and commands and is itself outlived by fake.
  ft::ScopedBackend scope{fake};
  DeviceLink link;
  RecordingGauge gauge;
  // This is declared after link and gauge because it holds the link and a pointer to the gauge,
  // which receives the page progress of ReadPages and WritePages.
  LoaderCommands commands{link, &gauge};
};

// run calls one command with kKey, request is the single write it must send, and reads holds the
// counts it must ask for when no reply is queued.
struct KeyedCase {
  const char* name;
  std::function<void(LoaderCommands&)> run;
  Bytes request;
  std::vector<std::uint32_t> reads;
};

class KeyedRequestTest : public LoaderCommandsTest,
                         public ::testing::WithParamInterface<KeyedCase> {};

// With nothing queued every read comes back empty, so the counts show each command's fixed reply
// layout rather than sizes taken from a reply; for example, GetSerialNumber asks for a 1-byte
// length and then 0 bytes.
TEST_P(KeyedRequestTest, SendsCodeAndKeyThenReadsItsPieces) {
  GetParam().run(commands);
  EXPECT_THAT(fake.Writes(), ElementsAre(GetParam().request));
  EXPECT_THAT(ReadCounts(), ElementsAreArray(GetParam().reads));
}

// Each request is its code byte followed by the four key bytes. ReadScreen reads 1, 2 and 2 bytes
// and then a 1024-byte frame even when no geometry arrived, while EraseMemory and ResetComm read
// nothing.
INSTANTIATE_TEST_SUITE_P(Commands, KeyedRequestTest,
                         ::testing::Values(KeyedCase{"CloseSession",
                                                     [](LoaderCommands& c) {
                                                       c.CloseSession(kKey);
                                                     },
                                                     {0x02, 0x00, 0xFF, 0x80, 0x7F},
                                                     {1}},
                                           KeyedCase{"GetVersion",
                                                     [](LoaderCommands& c) { c.GetVersion(kKey); },
                                                     {0x03, 0x00, 0xFF, 0x80, 0x7F},
                                                     {2}},
                                           KeyedCase{"GetSerialNumber",
                                                     [](LoaderCommands& c) {
                                                       std::string text;
                                                       c.GetSerialNumber(kKey, text);
                                                     },
                                                     {0x04, 0x00, 0xFF, 0x80, 0x7F},
                                                     {1, 0}},
                                           KeyedCase{"ReadScreen",
                                                     [](LoaderCommands& c) { c.ReadScreen(kKey); },
                                                     {0x05, 0x00, 0xFF, 0x80, 0x7F},
                                                     {1, 2, 2, 1024}},
                                           KeyedCase{"GetPageSize",
                                                     [](LoaderCommands& c) { c.GetPageSize(kKey); },
                                                     {0x21, 0x00, 0xFF, 0x80, 0x7F},
                                                     {2}},
                                           KeyedCase{"EraseMemory",
                                                     [](LoaderCommands& c) { c.EraseMemory(kKey); },
                                                     {0x3A, 0x00, 0xFF, 0x80, 0x7F},
                                                     {}},
                                           KeyedCase{"ResetComm",
                                                     [](LoaderCommands& c) { c.ResetComm(kKey); },
                                                     {0xEE, 0x00, 0xFF, 0x80, 0x7F},
                                                     {}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The four reply bytes become the key as they stand, and GetVersion sends them back in the order
// they arrived.
TEST_F(LoaderCommandsTest, OpenSessionKeyIsEchoedUnchanged) {
  fake.Reply({0x00, 0xFF, 0x80, 0x7F});
  const SessionKey key = commands.OpenSession(0);
  EXPECT_EQ(key, kKey);
  commands.GetVersion(key);
  EXPECT_THAT(fake.Writes(), ElementsAre(Bytes{0xAA, 0xAF, 0x11, 0xDD, 0x00},
                                         Bytes{0x03, 0x00, 0xFF, 0x80, 0x7F}));
}

// answered is what Handshake must return for the given reply bytes.
struct HandshakeCase {
  const char* name;
  Bytes reply;
  bool answered;
};

class HandshakeTest : public LoaderCommandsTest,
                      public ::testing::WithParamInterface<HandshakeCase> {};

// Handshake writes one fixed five-byte request and asks for all five reply bytes in a single read,
// whatever arrives.
TEST_P(HandshakeTest, JudgesAllFiveBytes) {
  fake.Reply(GetParam().reply);
  EXPECT_EQ(commands.Handshake(), GetParam().answered);
  EXPECT_THAT(fake.Writes(), ElementsAre(Bytes{0x4C, 0xA6, 0xB2, 0x12, 0x47}));
  EXPECT_THAT(ReadCounts(), ElementsAre(5u));
}

// The accepted reply differs from the request in its second and fourth bytes, so an echoed request
// fails. A reply whose first four bytes match passes even when the fifth never arrives, yet a
// wrong fifth byte fails.
INSTANTIATE_TEST_SUITE_P(
    Replies, HandshakeTest,
    ::testing::Values(HandshakeCase{"Full", {0x4C, 0x59, 0xB2, 0xED, 0x47}, true},
                      HandshakeCase{"FourThenSilence", {0x4C, 0x59, 0xB2, 0xED}, true},
                      HandshakeCase{"Silent", {}, false},
                      HandshakeCase{"WrongFirst", {0x4D, 0x59, 0xB2, 0xED, 0x47}, false},
                      HandshakeCase{"WrongSecond", {0x4C, 0x58, 0xB2, 0xED, 0x47}, false},
                      HandshakeCase{"WrongThird", {0x4C, 0x59, 0xB3, 0xED, 0x47}, false},
                      HandshakeCase{"WrongFourth", {0x4C, 0x59, 0xB2, 0xEE, 0x47}, false},
                      HandshakeCase{"WrongFifth", {0x4C, 0x59, 0xB2, 0xED, 0x48}, false},
                      HandshakeCase{"EchoedRequest", {0x4C, 0xA6, 0xB2, 0x12, 0x47}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// reply is a length byte followed by that many bytes, and text is what GetSerialNumber must leave
// in its out-parameter.
struct SerialCase {
  const char* name;
  Bytes reply;
  std::string text;
};

class SerialTest : public LoaderCommandsTest, public ::testing::WithParamInterface<SerialCase> {};

TEST_P(SerialTest, HexDigitsOfEachByte) {
  fake.Reply(GetParam().reply);
  // The stale "old" shows that the Empty and Silent cases overwrite the out-parameter with an
  // empty string instead of leaving it alone.
  std::string text = "old";
  commands.GetSerialNumber(kKey, text);
  EXPECT_EQ(text, GetParam().text);
}

Bytes SerialOf255() {
  // The length byte 0xFF is followed by the bytes 0 to 254, the longest serial a one-byte length
  // allows.
  Bytes reply{0xFF};
  for (int i = 0; i < 255; ++i)
    reply.push_back(static_cast<std::uint8_t>(i));
  return reply;
}

std::string HexOf255() {
  std::string text;
  const char* digits = "0123456789ABCDEF";
  for (int i = 0; i < 255; ++i)
    text += {digits[i >> 4], digits[i & 15]};
  return text;
}

// The Three case shows that a zero byte still yields "00", so every byte takes exactly two digits.
INSTANTIATE_TEST_SUITE_P(Replies, SerialTest,
                         ::testing::Values(SerialCase{"Three", {0x03, 0x00, 0xAB, 0x7F}, "00AB7F"},
                                           SerialCase{"Empty", {0x00}, ""},
                                           SerialCase{"Silent", {}, ""},
                                           SerialCase{"Max", SerialOf255(), HexOf255()}),
                         [](const auto& info) { return std::string(info.param.name); });

// With no reply at all, OpenSession and GetVersion give 0, CloseSession reports failure and the
// screen has zero size, but GetPageSize gives kMissingPageSize rather than 0.
TEST_F(LoaderCommandsTest, MissingRepliesReadAsZeroButThePageSizeNever) {
  EXPECT_EQ(commands.OpenSession(0), 0u);
  EXPECT_EQ(commands.GetVersion(kKey), 0u);
  EXPECT_EQ(commands.GetPageSize(kKey), kMissingPageSize);
  EXPECT_FALSE(commands.CloseSession(kKey));
  const ScreenReply screen = commands.ReadScreen(kKey);
  EXPECT_EQ(screen.width, 0u);
  EXPECT_EQ(screen.height, 0u);
}

// Only the low byte 0x00 arrives and the result is 0xFF00, so the high byte that never arrived
// stays 0xFF; two zero bytes give a true 0.
TEST_F(LoaderCommandsTest, HalfAPageSizeKeepsTheMissingHighByte) {
  fake.Reply({0x00});
  EXPECT_EQ(commands.GetPageSize(kKey), 0xFF00);
  fake.Reply({0x00, 0x00});
  EXPECT_EQ(commands.GetPageSize(kKey), 0u);  // a loader that really answers 0
}

// request, expected and received are what FirstMissingReply must report for the first reply that
// came short.
struct MissingCase {
  const char* name;
  std::function<void(LoaderCommands&)> run;
  Bytes reply;  // all the loader sends
  LoaderRequest request;
  std::size_t expected;
  std::size_t received;
};

class MissingReplyTest : public LoaderCommandsTest,
                         public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingReplyTest, NamesTheFirstReplyThatCameShort) {
  fake.Reply(GetParam().reply);
  GetParam().run(commands);
  const std::optional<MissingReply> missing = commands.FirstMissingReply();
  ASSERT_TRUE(missing.has_value());
  EXPECT_EQ(missing->request, GetParam().request);
  EXPECT_EQ(missing->expected, GetParam().expected);
  EXPECT_EQ(missing->received, GetParam().received);
  // Clearing the report means a later command starts with no shortfall on record.
  commands.ForgetMissingReply();
  EXPECT_FALSE(commands.FirstMissingReply().has_value());
}

// VersionThenPageSize keeps only the first shortfall: the page size also comes short, yet
// GetVersion is named, with 2 bytes expected and 0 received. SerialBytes counts only the bytes
// after the length, 3 promised and 1 received. ScreenAsOneReply reports the whole screen reply
// rather than one of its pieces.
INSTANTIATE_TEST_SUITE_P(
    Replies, MissingReplyTest,
    ::testing::Values(MissingCase{"Session",
                                  [](LoaderCommands& c) { c.OpenSession(0); },
                                  {1, 2, 3},
                                  LoaderRequest::kOpenSession,
                                  4,
                                  3},
                      MissingCase{"VersionThenPageSize",
                                  [](LoaderCommands& c) {
                                    c.GetVersion(kKey);
                                    c.GetPageSize(kKey);
                                  },
                                  {},
                                  LoaderRequest::kGetVersion,
                                  2,
                                  0},
                      MissingCase{"SerialBytes",
                                  [](LoaderCommands& c) {
                                    std::string text;
                                    c.GetSerialNumber(kKey, text);
                                  },
                                  {3, 0xAB},
                                  LoaderRequest::kGetSerialNumber,
                                  3,
                                  1},
                      MissingCase{"ScreenAsOneReply", [](LoaderCommands& c) { c.ReadScreen(kKey); },
                                  Bytes(105, 0x01), LoaderRequest::kReadScreen, kScreenReplyBytes,
                                  105},
                      MissingCase{"CloseSession",
                                  [](LoaderCommands& c) { c.CloseSession(kKey); },
                                  {},
                                  LoaderRequest::kCloseSession,
                                  1,
                                  0}),
    [](const auto& info) { return std::string(info.param.name); });

// The page size is 2 and three pages are asked for, and the reply holds page 0 whole and one byte
// of page 1. Every page is still read, the stray byte lands at index 2, only the 1 whole page
// counts, the report names page 1, the gauge reaches 3 and the call returns true.
TEST_F(LoaderCommandsTest, CarryingOnReadsEveryPageAndCountsOnlyTheWholeOnes) {
  fake.Reply({2, 0});
  fake.Reply({1, 2, 3});  // the first page and half the second
  Bytes data(6, 0xEE);
  std::uint16_t received = 99;
  EXPECT_TRUE(commands.ReadPages(kKey, data, 0, 3, &received));
  EXPECT_EQ(received, 1);
  EXPECT_THAT(ReadCounts(), ElementsAre(2u, 2u, 2u, 2u));
  EXPECT_THAT(data, ElementsAre(1, 2, 3, 0xEE, 0xEE, 0xEE));
  EXPECT_EQ(commands.FirstMissingReply()->page, 1);
  EXPECT_EQ(gauge.progress, 3);
}

// With the same replies, kStop ends the read after page 1, so the reads are the page size and two
// pages and the gauge stops at 1.
TEST_F(LoaderCommandsTest, StoppingEndsTheReadAtTheFirstShortPage) {
  commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  fake.Reply({2, 0});
  fake.Reply({1, 2, 3});
  Bytes data(6, 0xEE);
  std::uint16_t received = 99;
  commands.ReadPages(kKey, data, 0, 3, &received);
  EXPECT_EQ(received, 1);
  EXPECT_THAT(ReadCounts(), ElementsAre(2u, 2u, 2u));
  EXPECT_EQ(gauge.progress, 1);
}

// With no page size, neither call sends its page request, and both return false and reset the
// count from 99 to 0.
TEST_F(LoaderCommandsTest, StoppingSendsNoPageRequestWithoutAPageSize) {
  commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  Bytes data(8);
  std::uint16_t done = 99;
  EXPECT_FALSE(commands.WritePages(kKey, data, 0, 2, &done));
  EXPECT_EQ(done, 0);
  EXPECT_FALSE(commands.ReadPages(kKey, data, 0, 2, &done));
  EXPECT_EQ(done, 0);
  // Only the two page-size requests went out.
  EXPECT_THAT(fake.Writes(), ElementsAre(Bytes{0x21, 0x00, 0xFF, 0x80, 0x7F},
                                         Bytes{0x21, 0x00, 0xFF, 0x80, 0x7F}));
}

// The bytes are taken in order and low byte first: 10 02 gives version 0x0210 and 00 01 gives a
// page size of 256.
TEST_F(LoaderCommandsTest, VersionAndPageSizeAreLittleEndian) {
  fake.Reply({0x10, 0x02, 0x00, 0x01});
  EXPECT_EQ(commands.GetVersion(kKey), 0x0210);
  EXPECT_EQ(commands.GetPageSize(kKey), 256);
}

TEST_F(LoaderCommandsTest, ReadScreenTakesGeometryAndFrame) {
  // After a first byte the test does not check, the width 80 00 gives 128 and the height 40 00
  // gives 64. The 1024 frame bytes must match the reply from its sixth byte on.
  Bytes reply{0x99, 0x80, 0x00, 0x40, 0x00};
  for (int i = 0; i < 1024; ++i)
    reply.push_back(static_cast<std::uint8_t>(i * 7));
  fake.Reply(reply);
  const ScreenReply screen = commands.ReadScreen(kKey);
  EXPECT_EQ(screen.width, 128);
  EXPECT_EQ(screen.height, 64);
  EXPECT_TRUE(std::equal(screen.frame.begin(), screen.frame.end(), reply.begin() + 5));
}

// Answers every page of a write with the next acknowledgement from a list; silent after it.
void AckPages(FakeBackend& fake, std::uint16_t pageSize, Bytes acks) {
  // next lives in the mutable lambda across writes. Only a write exactly pageSize bytes long is
  // answered, so the 5-byte page-size request and the 9-byte page request go unanswered while
  // pageSize is neither 5 nor 9.
  fake.onWrite = [pageSize, acks, next = std::size_t{0}](FakeBackend& f, auto bytes) mutable {
    if (bytes.size() == pageSize && next < acks.size()) f.Reply({acks[next++]});
  };
}

// Five 4-byte pages are acknowledged 1, 1 and then 0. The zero ends the write after the third
// page, whose bytes 8 to 11 are the last write sent, and only the two earlier pages count and move
// the gauge.
TEST_F(LoaderCommandsTest, WriteStopsAtZeroAcknowledgement) {
  constexpr std::uint16_t kPage = 4;
  fake.Reply({kPage, 0x00});
  AckPages(fake, kPage, {0x01, 0x01, 0x00});
  Bytes data(5 * kPage);
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i);
  std::uint16_t acknowledged = 99;
  EXPECT_FALSE(commands.WritePages(kKey, data, 0, 5, &acknowledged));
  EXPECT_EQ(acknowledged, 2);
  const auto writes = fake.Writes();
  ASSERT_EQ(writes.size(), 5u);  // page size request, page request, three pages
  EXPECT_EQ(writes[0], (Bytes{0x21, 0x00, 0xFF, 0x80, 0x7F}));
  // After code 0x85 and the key come the first page 0 and the page count 5, each in two bytes with
  // the low byte first.
  EXPECT_EQ(writes[1], (Bytes{0x85, 0x00, 0xFF, 0x80, 0x7F, 0x00, 0x00, 0x05, 0x00}));
  EXPECT_EQ(writes[4], (Bytes{8, 9, 10, 11}));
  EXPECT_EQ(gauge.progress, 2);
  EXPECT_EQ(gauge.maxValue, 5);
}

TEST_F(LoaderCommandsTest, CompleteWriteReportsEveryPage) {
  fake.Reply({2, 0});
  // Any nonzero acknowledgement counts, so 0xFF acknowledges the last page just as 0x01 does.
  AckPages(fake, 2, {0x01, 0xFF});
  Bytes data{1, 2, 3, 4};
  std::uint16_t acknowledged = 0;
  EXPECT_TRUE(commands.WritePages(kKey, data, 0, 2, &acknowledged));
  EXPECT_EQ(acknowledged, 2);
  EXPECT_EQ(gauge.progress, 2);
}

// The first page gets no acknowledgement, so no second page is sent and the gauge never advances.
TEST_F(LoaderCommandsTest, SilentLoaderStopsTheWriteAtOnce) {
  fake.Reply({4, 0});
  Bytes data(12);
  commands.WritePages(kKey, data, 0, 3);
  EXPECT_EQ(fake.Writes().size(), 3u);  // page size, request, the first page only
  EXPECT_EQ(gauge.progress, 0);
}

// The gauge is set to 0, moves up by one per page, and has the page count as its maximum. The read
// request uses code 0x83 with the same layout as the write request.
TEST_F(LoaderCommandsTest, ReadFillsPagesInOrderAndAdvancesTheGauge) {
  fake.Reply({2, 0});
  fake.Reply({1, 2, 3, 4, 5, 6});
  Bytes data(6);
  EXPECT_TRUE(commands.ReadPages(kKey, data, 0, 3));
  EXPECT_THAT(data, ElementsAre(1, 2, 3, 4, 5, 6));
  EXPECT_THAT(fake.Writes()[1], ElementsAre(0x83, 0x00, 0xFF, 0x80, 0x7F, 0x00, 0x00, 0x03, 0x00));
  EXPECT_THAT(ReadCounts(), ElementsAre(2u, 2u, 2u, 2u));
  EXPECT_THAT(gauge.history, ElementsAre(0, 1, 2, 3));
  EXPECT_EQ(gauge.maxValue, 3);
}

// The page size is 256 and the page count is 0, yet both requests still go out and the call
// succeeds. Progress resets to 0 while the preset maximum of 17 stays.
TEST_F(LoaderCommandsTest, PageCountZeroStillAsksAndRequests) {
  gauge.maxValue = 17;
  gauge.progress = 9;
  fake.Reply({0, 1});
  Bytes data;
  EXPECT_TRUE(commands.ReadPages(kKey, data, 0, 0));
  EXPECT_THAT(fake.Writes(), ElementsAre(Bytes{0x21, 0x00, 0xFF, 0x80, 0x7F},
                                         Bytes{0x83, 0x00, 0xFF, 0x80, 0x7F, 0, 0, 0, 0}));
  EXPECT_EQ(gauge.progress, 0);
  EXPECT_EQ(gauge.maxValue, 17);
}

// Two 8-byte pages need 16 bytes but the buffers hold only 12. The write sends only the first
// page, the read fetches only the page size and the first page, and both calls report failure.
TEST_F(LoaderCommandsTest, PagesThatDoNotFitTheBufferAreNeverMoved) {
  // The loader now claims larger pages than the caller sized its buffers for.
  fake.Reply({8, 0});
  AckPages(fake, 8, {1, 1});
  Bytes data(12);
  EXPECT_FALSE(commands.WritePages(kKey, data, 0, 2));
  EXPECT_EQ(fake.Writes().size(), 3u);  // page size, request, one whole page
  fake.calls.clear();
  fake.Reply({8, 0});
  Bytes in(12, 0xEE);
  fake.Reply(Bytes(16, 0x11));
  EXPECT_FALSE(commands.ReadPages(kKey, in, 0, 2));
  EXPECT_THAT(ReadCounts(), ElementsAre(2u, 8u));
}

}  // namespace
}  // namespace vemrak
