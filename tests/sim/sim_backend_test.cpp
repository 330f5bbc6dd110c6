/*
 * Tests the simulated driver backend behind the FT_ calls. Tests add simulated devices (a loader,
 * a silent device or an echo device) and drive them through DeviceLink and LoaderCommands or
 * through raw FT_ calls. They then inspect the backend's call log, traffic, port settings and the
 * loader's state. Time runs on a ManualClock that moves only when the backend charges a read
 * timeout or, under a pacing model, wire and chip delays, so Elapsed gives exact waits. Faults set
 * on a loader or on the backend make a device refuse, corrupt, stay silent or disappear.
 */
#include "sim/sim_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "platform/ft_backend.h"

namespace vemrak::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::Field;
using ::testing::SizeIs;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t kSeed = 42;

Bytes KeyBytes(SessionKey key) {
  // The key's bytes lowest first, the order in which they follow a command's code in the traffic.
  return {static_cast<std::uint8_t>(key), static_cast<std::uint8_t>(key >> 8),
          static_cast<std::uint8_t>(key >> 16), static_cast<std::uint8_t>(key >> 24)};
}

Bytes Pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 256);
  return bytes;
}

class SimBackendTest : public ::testing::Test {
 protected:
  // Opens the port on driver index `index` and opens a loader session on it.
  SessionKey StartSession(int index = 0) {
    EXPECT_TRUE(link_.OpenPort(index, kBaudRate));
    return commands_.OpenSession(0);
  }

  Clock::duration Elapsed() const { return clock_.Elapsed(); }

  ManualClock clock_;
  SimBackend backend_{clock_};
  // For the fixture's lifetime, FT_ calls, including those tests make directly, reach backend_.
  // Members are built in declaration order, so clock_ exists before backend_ and link_ before
  // commands_.
  ft::ScopedBackend scope_{backend_};
  DeviceLink link_;
  LoaderCommands commands_{link_};
};

TEST_F(SimBackendTest, ListsOnlyPluggedDevicesAndIndexesThemInOrder) {
  backend_.AddSilentDevice();
  backend_.AddLoader(kSeed);
  backend_.AddEchoDevice();
  EXPECT_EQ(link_.CountDevices().count, 3u);
  // Unplugging takes device 0 off the list, so driver index 0 now names the loader, which the
  // backend still calls device 1.
  backend_.Unplug(0);
  EXPECT_EQ(link_.CountDevices().count, 2u);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
  EXPECT_TRUE(backend_.IsOpen(1));
  EXPECT_THAT(backend_.Calls(0), SizeIs(0));
}

TEST_F(SimBackendTest, ListFailureIsReported) {
  backend_.AddLoader(kSeed);
  backend_.SetListStatus(FT_IO_ERROR);
  // The list error comes through as the status, and clearing it restores the count.
  EXPECT_EQ(link_.CountDevices().status, FT_IO_ERROR);
  backend_.SetListStatus(FT_OK);
  EXPECT_EQ(link_.CountDevices().count, 1u);
}

struct OpenFailure {
  const char* name;
  int index;
  FT_STATUS status;
  const char* text;
};

void PrintTo(const OpenFailure& c, std::ostream* os) {
  *os << c.name;
}

class OpenFailureTest : public SimBackendTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailureTest, FailsWithAStatusAndASentence) {
  backend_.AddLoader(kSeed);
  backend_.AddLoader(kSeed);
  FT_HANDLE held = nullptr;
  // Device 1 is held open so that the already-open case has something to meet.
  ASSERT_EQ(FT_Open(1, &held), FT_OK);
  FT_HANDLE handle = nullptr;
  EXPECT_EQ(FT_Open(GetParam().index, &handle), GetParam().status);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(backend_.LastErrorText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Indices, OpenFailureTest,
    ::testing::Values(OpenFailure{"MinusOne", -1, FT_DEVICE_NOT_FOUND, "Device -1 does not exist."},
                      OpenFailure{"PastTheEnd", 2, FT_DEVICE_NOT_FOUND, "Device 2 does not exist."},
                      OpenFailure{"AlreadyOpen", 1, FT_DEVICE_NOT_OPENED,
                                  "Device 1 is already open."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBackendTest, EveryOpenGetsItsOwnHandle) {
  backend_.AddLoader(kSeed);
  backend_.AddEchoDevice();
  FT_HANDLE first = nullptr;
  FT_HANDLE second = nullptr;
  ASSERT_EQ(FT_Open(0, &first), FT_OK);
  ASSERT_EQ(FT_Open(1, &second), FT_OK);
  EXPECT_NE(first, second);
  EXPECT_EQ(FT_Close(first), FT_OK);
  FT_HANDLE again = nullptr;
  ASSERT_EQ(FT_Open(0, &again), FT_OK);
  // Reopening gives a fresh handle, and the closed one stays invalid.
  EXPECT_NE(again, first);
  EXPECT_EQ(FT_Close(first), FT_INVALID_HANDLE);
}

TEST_F(SimBackendTest, OpenPortStoresItsSettingsAndLogsItsCalls) {
  backend_.AddLoader(kSeed);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
  link_.ClosePort();
  EXPECT_EQ(backend_.Settings(0), (PortSettings{.baudRate = 1'000'000,
                                                .flowControl = FT_FLOW_RTS_CTS,
                                                .readTimeout = 1000ms,
                                                .writeTimeout = 1000ms,
                                                .lastPurgeMask = FT_PURGE_RX | FT_PURGE_TX}));
  // The first five calls set up the port; the sixth and seventh are the greeting and its answer,
  // which is why traffic entries 5 and 6 are checked below.
  EXPECT_THAT(backend_.Calls(0), ElementsAre(Call::kOpen, Call::kSetBaudRate, Call::kSetFlowControl,
                                             Call::kSetTimeouts, Call::kPurge, Call::kWrite,
                                             Call::kRead, Call::kClose));
  const auto traffic = backend_.Traffic(0);
  EXPECT_EQ(traffic[5].data, Bytes(kGreeting.begin(), kGreeting.end()));
  EXPECT_EQ(traffic[6].data, Bytes(kGreetingAnswer.begin(), kGreetingAnswer.end()));
  EXPECT_EQ(traffic[7].handle, traffic[0].handle);
  EXPECT_FALSE(backend_.IsOpen(0));
}

struct GreetingCase {
  const char* name;
  DeviceKind kind;
  bool answers;
  Clock::duration cost;
};

void PrintTo(const GreetingCase& c, std::ostream* os) {
  *os << c.name;
}

class GreetingTest : public SimBackendTest, public ::testing::WithParamInterface<GreetingCase> {};

TEST_P(GreetingTest, OnlyALoaderAnswersTheGreeting) {
  switch (GetParam().kind) {
    case DeviceKind::kLoader:
      backend_.AddLoader(kSeed);
      break;
    case DeviceKind::kSilent:
      backend_.AddSilentDevice();
      break;
    case DeviceKind::kEcho:
      backend_.AddEchoDevice();
      break;
  }
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_EQ(commands_.Handshake(), GetParam().answers);
  // A silent device costs one full 1000 ms read timeout; the echo device's reply needs no wait but
  // does not pass the handshake.
  EXPECT_EQ(Elapsed(), GetParam().cost);
}

INSTANTIATE_TEST_SUITE_P(Kinds, GreetingTest,
                         ::testing::Values(GreetingCase{"Loader", DeviceKind::kLoader, true, 0ms},
                                           GreetingCase{"Silent", DeviceKind::kSilent, false,
                                                        1000ms},
                                           GreetingCase{"Echo", DeviceKind::kEcho, false, 0ms}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimBackendTest, GreetingWithoutItsLastByteStillPasses) {
  backend_.AddLoader(kSeed);
  backend_.Loader(0).Faults().dropLastReplyByte = true;
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
  // The handshake passes, but the read waits out the 1000 ms timeout for the byte that never
  // comes.
  EXPECT_EQ(Elapsed(), 1000ms);
}

TEST_F(SimBackendTest, WrongGreetingByteFailsTheHandshake) {
  backend_.AddLoader(kSeed);
  backend_.Loader(0).Faults().wrongGreeting = GreetingFault{.index = 2, .value = 0xB3};
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_FALSE(commands_.Handshake());
}

TEST_F(SimBackendTest, SessionKeyIsEchoedInEveryLaterCommand) {
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  EXPECT_EQ(key, backend_.Loader(0).CurrentKey());
  commands_.GetVersion(key);
  commands_.CloseSession(key);
  const auto traffic = backend_.Traffic(0);
  // The last four traffic entries are the version request, its answer, the close request and its
  // answer.
  const Bytes version = traffic[traffic.size() - 4].data;
  const Bytes close = traffic[traffic.size() - 2].data;
  EXPECT_EQ(Bytes(version.begin() + 1, version.end()), KeyBytes(key));
  EXPECT_EQ(Bytes(close.begin() + 1, close.end()), KeyBytes(key));
  EXPECT_FALSE(backend_.Loader(0).InSession());
}

TEST_F(SimBackendTest, IdentityScreenAndPageSizeComeThroughTheCommands) {
  backend_.AddLoader(kSeed);
  SimulatedLoader& loader = backend_.Loader(0);
  loader.SetVersion(0xABCD);
  loader.SetPageSize(4096);
  const SessionKey key = StartSession();
  EXPECT_EQ(commands_.GetVersion(key), 0xABCD);
  EXPECT_EQ(commands_.GetPageSize(key), 4096);
  std::string serial = "old";
  loader.SetSerial({});
  commands_.GetSerialNumber(key, serial);
  // An empty serial replaces the old text rather than leaving it.
  EXPECT_EQ(serial, "");
  loader.SetSerial(Bytes(255, 0xA5));
  commands_.GetSerialNumber(key, serial);
  // Each of the 255 bytes becomes two hex digits, 510 characters in all.
  EXPECT_THAT(serial, SizeIs(510));
  EXPECT_EQ(serial.substr(0, 4), "A5A5");
  const ScreenReply screen = commands_.ReadScreen(key);
  EXPECT_EQ(screen.width, 128);
  EXPECT_EQ(screen.height, 64);
  EXPECT_EQ(screen.frame[0], 0xFF);  // the top-left corner of the border
  EXPECT_EQ(Elapsed(), 0ms);
}

TEST_F(SimBackendTest, EraseThenReadPagesGivesFF) {
  backend_.AddLoader(kSeed);
  // Memory is zeroed first, so reading back 0xFF shows the erase itself.
  backend_.Loader(0).Memory().assign(kMemoryBytes, 0x00);
  const SessionKey key = StartSession();
  commands_.EraseMemory(key);
  Bytes pages(4 * kDefaultPageSize, 0x00);
  EXPECT_TRUE(commands_.ReadPages(key, pages, 0, 4));
  EXPECT_EQ(pages, Bytes(pages.size(), 0xFF));
}

TEST_F(SimBackendTest, WrittenPagesReadBackAsTheLoaderStoredThem) {
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  const Bytes image = Pattern(5 * kDefaultPageSize);
  commands_.WritePages(key, image, 0, 5);
  Bytes readBack(image.size(), 0x00);
  commands_.ReadPages(key, readBack, 0, 5);
  commands_.ResetComm(key);
  link_.ClosePort();
  EXPECT_EQ(readBack, image);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), backend_.Loader(0).Memory().begin()));
  // The first byte after the image is untouched memory, still 0xFF.
  EXPECT_EQ(backend_.Loader(0).Memory()[image.size()], 0xFF);
  EXPECT_FALSE(backend_.Loader(0).InSession());
}

TEST_F(SimBackendTest, RefusedPageStopsTheWriteWithOnlyTheEarlierPagesStored) {
  backend_.AddLoader(kSeed);
  backend_.Loader(0).SetPageSize(16);
  // With page index 2 refused, pages 0 and 1 (32 bytes) are stored, the third is sent but not
  // stored, and the last two are never sent.
  backend_.Loader(0).Faults().refusePage = 2;
  const SessionKey key = StartSession();
  const Bytes image = Pattern(5 * 16);
  commands_.WritePages(key, image, 0, 5);
  const auto& memory = backend_.Loader(0).Memory();
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 32, memory.begin()));
  EXPECT_EQ(Bytes(memory.begin() + 32, memory.begin() + 80), Bytes(48, 0xFF));
  std::size_t pagesSent = 0;
  for (const TrafficEntry& entry : backend_.Traffic(0)) {
    // Only the 16-byte page writes count; the requests written before them have other sizes.
    pagesSent += entry.call == Call::kWrite && entry.data.size() == 16 ? 1 : 0;
  }
  EXPECT_EQ(pagesSent, 3u);
  // The refusal is answered, so no timeout is paid.
  EXPECT_EQ(Elapsed(), 0ms);
}

TEST_F(SimBackendTest, CorruptedReadBackDiffersInOneByte) {
  backend_.AddLoader(kSeed);
  backend_.Loader(0).Faults().corruptRead = ReadCorruption{.address = 300, .xorMask = 0x10};
  const SessionKey key = StartSession();
  const Bytes image = Pattern(2 * kDefaultPageSize);
  commands_.WritePages(key, image, 0, 2);
  Bytes readBack(image.size());
  commands_.ReadPages(key, readBack, 0, 2);
  Bytes expected = image;
  expected[300] ^= 0x10;
  EXPECT_EQ(readBack, expected);
}

TEST_F(SimBackendTest, CommandWithAWrongKeyGetsNoAnswerAndCostsTheReadTimeOut) {
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  commands_.GetVersion(key + 1);
  // A wrong key gets no answer, so the read waits the full 1000 ms.
  EXPECT_EQ(Elapsed(), 1000ms);
  EXPECT_THAT(backend_.Loader(0).Log().back(), Field(&ReceivedCommand::accepted, false));
  EXPECT_EQ(commands_.GetPageSize(key), kDefaultPageSize);
  // The right key still works afterwards with no further wait, so the wrong key did not end the
  // session.
  EXPECT_EQ(Elapsed(), 1000ms);
}

TEST_F(SimBackendTest, SilentLoaderCostsOneTimeOutPerReadPiece) {
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  backend_.Loader(0).Faults().silent = true;
  commands_.ReadScreen(key);
  // Four read timeouts of 1000 ms, one for each piece the screen reply is read in.
  EXPECT_EQ(Elapsed(), 4000ms);
}

TEST_F(SimBackendTest, ReadTimeOutIsASecondUntilSetAndThenAsSet) {
  backend_.AddSilentDevice();
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_Open(0, &handle), FT_OK);
  std::uint8_t byte = 0x5A;
  std::uint32_t received = 99;
  EXPECT_EQ(FT_Read(handle, &byte, 1, &received), FT_OK);
  EXPECT_EQ(received, 0u);
  // An expired read still returns FT_OK, with zero bytes and the buffer left as it was.
  EXPECT_EQ(byte, 0x5A);
  EXPECT_EQ(Elapsed(), 1000ms);
  FT_SetTimeouts(handle, 250, 250);
  FT_Read(handle, &byte, 1, &received);
  EXPECT_EQ(Elapsed(), 1250ms);
}

TEST_F(SimBackendTest, WriteReportsEveryByteWritten) {
  backend_.AddSilentDevice();
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_Open(0, &handle), FT_OK);
  std::uint32_t written = 0;
  EXPECT_EQ(FT_Write(handle, kGreeting.data(), 5, &written), FT_OK);
  EXPECT_EQ(written, 5u);
}

TEST_F(SimBackendTest, OpenFailsWhenFlowControlCannotBeSet) {
  backend_.AddLoader(kSeed);
  backend_.FailCall(0, Call::kSetFlowControl, FT_IO_ERROR);
  EXPECT_FALSE(link_.OpenPort(0, kBaudRate));
  // Even with flow control failing, OpenPort makes its remaining setup calls before closing the
  // port.
  EXPECT_THAT(backend_.Calls(0), ElementsAre(Call::kOpen, Call::kSetBaudRate, Call::kSetFlowControl,
                                             Call::kSetTimeouts, Call::kPurge, Call::kClose));
  EXPECT_FALSE(backend_.IsOpen(0));
  // Setting FT_OK as the failure clears it.
  backend_.FailCall(0, Call::kSetFlowControl, FT_OK);
  EXPECT_TRUE(link_.OpenPort(0, kBaudRate));
}

TEST_F(SimBackendTest, UnpluggedHandleFailsEveryCallEvenAfterReplug) {
  backend_.AddLoader(kSeed);
  FT_HANDLE handle = nullptr;
  ASSERT_EQ(FT_Open(0, &handle), FT_OK);
  backend_.Unplug(0);
  // The replug brings the device back, but the handle opened before the unplug stays dead.
  backend_.Replug(0);
  std::uint8_t byte = 0;
  std::uint32_t count = 0;
  EXPECT_EQ(FT_SetBaudRate(handle, kBaudRate), FT_IO_ERROR);
  EXPECT_EQ(FT_SetFlowControl(handle, FT_FLOW_RTS_CTS, 0, 0), FT_IO_ERROR);
  EXPECT_EQ(FT_SetTimeouts(handle, 1000, 1000), FT_IO_ERROR);
  EXPECT_EQ(FT_Purge(handle, FT_PURGE_RX), FT_IO_ERROR);
  EXPECT_EQ(FT_Write(handle, &byte, 1, &count), FT_IO_ERROR);
  EXPECT_EQ(FT_Read(handle, &byte, 1, &count), FT_IO_ERROR);
  EXPECT_EQ(backend_.LastErrorText(), "Device 0 has been unplugged.");
  EXPECT_EQ(FT_Close(handle), FT_IO_ERROR);
  // The first close reported the error but released the handle, so this second close finds no such
  // handle.
  EXPECT_EQ(FT_Close(handle), FT_INVALID_HANDLE);
  EXPECT_EQ(Elapsed(), 0ms);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
}

TEST_F(SimBackendTest, DeviceDisappearsAfterTheGivenNumberOfCalls) {
  backend_.AddLoader(kSeed);
  backend_.Loader(0).Memory()[0] = 0x12;
  // OpenPort makes five calls and the greeting's write a sixth; its read finds the device gone.
  backend_.UnplugAfterCalls(0, 6);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_FALSE(commands_.Handshake());
  const auto traffic = backend_.Traffic(0);
  EXPECT_EQ(traffic[5].status, FT_OK);
  EXPECT_EQ(traffic[6].status, FT_IO_ERROR);
  link_.ClosePort();
  // The device unplugged itself, so it stays off the list until replugged.
  EXPECT_EQ(link_.CountDevices().count, 0u);
  backend_.Replug(0);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
  EXPECT_EQ(backend_.Loader(0).Memory()[0], 0x12);
}

TEST_F(SimBackendTest, PurgeAtOpenDropsALateReply) {
  backend_.AddLoader(kSeed);
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  // The session key is left unread; a handshake that met it would fail.
  const std::array<std::uint8_t, 5> opening{0xAA, 0xAF, 0x11, 0xDD, 0x00};
  link_.SendBytes(opening.data(), 5);
  link_.ClosePort();
  // Opening the port again purges the receive side, so the unread key is gone before the greeting
  // answer is read.
  ASSERT_TRUE(link_.OpenPort(0, kBaudRate));
  EXPECT_TRUE(commands_.Handshake());
}

TEST_F(SimBackendTest, PageWriteAtTheLineRateTakesTheWireTimeOfEveryPage) {
  // Under LineRateOnly each byte costs only its wire time, which is why the total below can be
  // exact.
  backend_.SetPacing(Pacing::LineRateOnly());
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  const Clock::duration start = Elapsed();
  commands_.WritePages(key, Pattern(4 * kDefaultPageSize), 0, 4);
  // Page-size exchange (5 bytes out, 2 back), the 9-byte request, then per page 256 bytes
  // out and the acknowledgement back, 10 us a byte.
  EXPECT_EQ(Elapsed() - start, 70us + 90us + 4 * 2570us);
}

TEST_F(SimBackendTest, LatencyTimerIsPaidOnEveryAcknowledgement) {
  backend_.SetPacing(Pacing::Chip(16ms));
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  const Clock::duration start = Elapsed();
  commands_.WritePages(key, Pattern(4 * kDefaultPageSize), 0, 4);
  // Each page pays its 256 bytes of wire time plus the 16 ms latency timer, because the one-byte
  // acknowledgement is a part packet. The upper bound leaves room for about one more such wait and
  // up to 1 ms of frame wait each.
  EXPECT_GE(Elapsed() - start, 4 * (2560us + 16ms));
  EXPECT_LT(Elapsed() - start, 5 * (2560us + 16ms + 1ms));
}

TEST_F(SimBackendTest, FullMemoryWriteAndReadBackTakeTenAndAHalfSecondsAtTheLineRate) {
  backend_.SetPacing(Pacing::LineRateOnly());
  // With traffic logging off, the backend records nothing for the full-memory transfer, and
  // Traffic() stays empty.
  backend_.SetTrafficLogging(false);
  backend_.AddLoader(kSeed);
  const SessionKey key = StartSession();
  const Bytes image = Pattern(kMemoryBytes);
  // With 524288 bytes of memory (the 128 pages of 4096 the server test reads) and 256-byte pages,
  // the write sends 2048 × 257 bytes, 5.263 s at 10 us a byte. The read brings back 524288 bytes
  // in 5.243 s, so the total is about 10.506 s plus a few request bytes.
  constexpr std::uint16_t kPages = kMemoryBytes / kDefaultPageSize;
  commands_.WritePages(key, image, 0, kPages);
  Bytes readBack(kMemoryBytes);
  commands_.ReadPages(key, readBack, 0, kPages);
  EXPECT_EQ(readBack, image);
  EXPECT_GE(Elapsed(), 10500ms);
  EXPECT_LT(Elapsed(), 10600ms);
  EXPECT_THAT(backend_.Traffic(), SizeIs(0));
}

}  // namespace
}  // namespace vemrak::sim
