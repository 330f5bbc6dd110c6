/*
 * Tests the simulated serial device, which wraps a loader and hands back its replies through timed
 * reads. Each test writes request bytes at a time point and reads with a 1000 ms time-out, then
 * checks how many bytes arrived and the time the read says it returns. The fixture keeps a raw
 * pointer to the loader it moves into the device, so tests can still set faults and page size on
 * it. Pacing decides whether a reply is there at once, limited to the line rate, or also held back
 * by the chip's packet and timer model.
 */
#include "sim/sim_device.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/simulated_loader.h"

namespace vemrak::sim {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using time_point = SimDevice::time_point;

// At 1,000,000 baud a byte takes 10 us on the line, the figure every line-rate expectation below
// is built from.
constexpr std::uint32_t kBaud = 1'000'000;
// A default-constructed time point; every expected return time is an offset from it.
const time_point kStart{};

class SimDeviceTest : public ::testing::Test {
 protected:
  SimDeviceTest() {
    auto loader = std::make_unique<SimulatedLoader>(1);
    // The pointer is taken before the move because the unique_ptr is empty afterwards; it stays
    // valid only while device_ owns the loader.
    loader_ = loader.get();
    device_ = std::make_unique<SimDevice>(std::move(loader));
    device_->SetBaudRate(kBaud);
  }

  // Reads at kStart unless told otherwise, always with a 1000 ms time-out, so a returnAt of start
  // plus 1000 ms means the whole time-out was spent.
  SimDevice::ReadResult Read(std::span<std::uint8_t> buffer, time_point now = kStart) {
    return device_->Read(buffer, now, 1000ms);
  }

  SimulatedLoader* loader_;
  std::unique_ptr<SimDevice> device_;
};

// With no pacing the whole reply is ready at the instant of the write, so the read returns at
// kStart.
TEST_F(SimDeviceTest, WithoutPacingTheReplyIsThereAtOnce) {
  device_->Write(kGreeting, kStart);
  std::array<std::uint8_t, 5> buffer{};
  const auto result = Read(buffer);
  EXPECT_EQ(result.received, 5u);
  EXPECT_EQ(result.returnAt, kStart);
  EXPECT_EQ(buffer, kGreetingAnswer);
}

// replyCut of 4 leaves the reply one byte short, so the read started at 5 ms waits the full 1000
// ms and returns at 1005 ms. The buffer starts as kGreeting so the test shows the fifth byte keeps
// its old value instead of being cleared.
TEST_F(SimDeviceTest, ShortReplyWaitsForTheTimeOutAndLeavesTheRestOfTheBuffer) {
  loader_->Faults().replyCut = 4;
  device_->Write(kGreeting, kStart);
  std::array<std::uint8_t, 5> buffer = kGreeting;
  const auto result = Read(buffer, kStart + 5ms);
  EXPECT_EQ(result.received, 4u);
  EXPECT_EQ(result.returnAt, kStart + 1005ms);
  EXPECT_THAT(buffer, ElementsAre(0x4C, 0x59, 0xB2, 0xED, 0x47));
}

// A device built on SilentFirmware answers nothing, so no byte arrives and the read ends at the
// full time-out.
TEST_F(SimDeviceTest, SilentDeviceCostsTheWholeTimeOut) {
  SimDevice silent(std::make_unique<SilentFirmware>());
  silent.Write(kGreeting, kStart);
  std::array<std::uint8_t, 5> buffer{};
  const auto result = silent.Read(buffer, kStart, 1000ms);
  EXPECT_EQ(result.received, 0u);
  EXPECT_EQ(result.returnAt, kStart + 1000ms);
}

// An empty buffer is already full, so the read ends at once without touching the time-out.
TEST_F(SimDeviceTest, ReadOfNothingReturnsAtOnce) {
  const auto result = Read({});
  EXPECT_EQ(result.received, 0u);
  EXPECT_EQ(result.returnAt, kStart);
}

// The five-byte reply is read two bytes at a time; the three left over stay queued until
// PurgeReceive drops them.
TEST_F(SimDeviceTest, ReplyLeftOverIsReadLaterAndPurgeDropsIt) {
  device_->Write(kGreeting, kStart);
  std::array<std::uint8_t, 2> part{};
  EXPECT_EQ(Read(part).received, 2u);
  EXPECT_THAT(part, ElementsAre(0x4C, 0x59));
  device_->PurgeReceive(kStart);
  EXPECT_EQ(Read(part).received, 0u);
}

struct TimingCase {
  const char* name;
  Pacing pacing;
  std::size_t replyBytes;  // bytes a page read of 8-byte pages brings back
  // Offset from kStart at which the read must return.
  Clock::duration returnAt;
};

void PrintTo(const TimingCase& c, std::ostream* os) {
  *os << c.name;
}

class ReplyTimingTest : public SimDeviceTest, public ::testing::WithParamInterface<TimingCase> {};

// The 9-byte request arrives at 90 us at the line rate; each reply byte takes 10 us more.
TEST_P(ReplyTimingTest, ReadReturnsWhenTheLastByteIsHandedOver) {
  // Page size 8 and a session opened straight on the loader give the key the request needs;
  // TakeReply removes the four-byte key reply from the loader.
  device_->SetPacing(GetParam().pacing);
  loader_->SetPageSize(8);
  loader_->Receive(std::vector<std::uint8_t>(kSessionOpening.begin(), kSessionOpening.end()));
  loader_->Receive(std::uint8_t{0});
  loader_->TakeReply();
  const SessionKey key = loader_->CurrentKey();
  // Only the low byte of the page count is sent and the high byte is 0, so the cases must stay
  // under 256 pages; 1024 bytes is 128 pages.
  const std::uint16_t pages = static_cast<std::uint16_t>(GetParam().replyBytes / 8);
  // Nine bytes: the code, the key low byte first, start page 0 as two bytes, then the page count
  // low byte first.
  device_->Write(std::vector<std::uint8_t>{kReadPagesCode, static_cast<std::uint8_t>(key),
                                           static_cast<std::uint8_t>(key >> 8),
                                           static_cast<std::uint8_t>(key >> 16),
                                           static_cast<std::uint8_t>(key >> 24), 0, 0,
                                           static_cast<std::uint8_t>(pages), 0},
                 kStart);
  std::vector<std::uint8_t> buffer(GetParam().replyBytes);
  const auto result = Read(buffer);
  EXPECT_EQ(result.received, buffer.size());
  EXPECT_EQ(result.returnAt, kStart + GetParam().returnAt);
}

// LineRate traces as 9 request bytes in 90 us plus 16 reply bytes in 160 us, 250 us in all;
// Chip(1ms) shortens the timer, so the same 16 bytes return at 2 ms instead of 17 ms.
INSTANTIATE_TEST_SUITE_P(
    Pacings, ReplyTimingTest,
    ::testing::Values(
        TimingCase{"Off", Pacing::Off(), 16, 0us},
        TimingCase{"LineRate", Pacing::LineRateOnly(), 16, 90us + 16 * 10us},
        // 250 us of bytes, then the 16 ms timer, then the next frame.
        TimingCase{"ChipSmallReply", Pacing::Chip(), 16, 17ms},
        TimingCase{"ChipOneMillisecondTimer", Pacing::Chip(1ms), 16, 2ms},
        // 16 full packets go as they fill; the last 32 bytes wait for the timer after 10.33 ms.
        TimingCase{"ChipLongReply", Pacing::Chip(), 1024, 27ms},
        TimingCase{"ChipExactlyOnePacket", Pacing::Chip(), 62 + 2, 17ms}),
    [](const auto& info) { return std::string(info.param.name); });

// The second write made at the same instant still waits for the first on the line: five bytes in
// take 50 us and five reply bytes another 50 us, so the read returns at 100 us.
TEST_F(SimDeviceTest, HostBytesQueueBehindEachOtherOnTheLine) {
  device_->SetPacing(Pacing::LineRateOnly());
  device_->Write(std::array<std::uint8_t, 3>{0x4C, 0xA6, 0xB2}, kStart);
  device_->Write(std::array<std::uint8_t, 2>{0x12, 0x47}, kStart);
  std::array<std::uint8_t, 5> buffer{};
  EXPECT_EQ(Read(buffer).returnAt, kStart + 100us);
}

// At 70 us the request (50 us) is in and two reply bytes (20 us) have arrived; the purge drops
// those two, and the three still on the line are read afterwards.
TEST_F(SimDeviceTest, PacedPurgeKeepsRepliesStillOnTheirWay) {
  device_->SetPacing(Pacing::LineRateOnly());
  device_->Write(kGreeting, kStart);
  device_->PurgeReceive(kStart + 70us);
  std::array<std::uint8_t, 3> buffer{};
  const auto result = Read(buffer, kStart + 70us);
  EXPECT_EQ(result.received, 3u);
  EXPECT_THAT(buffer, ElementsAre(0xB2, 0xED, 0x47));
}

// PowerCycle right after the write loses the pending reply, so the read gets nothing.
TEST_F(SimDeviceTest, PowerCycleLosesWhatWasInFlight) {
  device_->Write(kGreeting, kStart);
  device_->PowerCycle();
  std::array<std::uint8_t, 5> buffer{};
  EXPECT_EQ(Read(buffer).received, 0u);
}

}  // namespace
}  // namespace vemrak::sim
