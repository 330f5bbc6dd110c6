/*
 * Tests the simulated chip's receive side: bytes go in through Arrive at given times and are
 * grouped into packets. A packet is sealed when it is full, when the latency timer runs out, or
 * (with no timer and no frames) as soon as time moves on. Take hands out sealed bytes only once
 * their packet's USB frame has come. The expected times assume a 16 ms latency timer and 1 ms
 * frames.
 */
#include "sim/chip_receiver.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/pacing.h"

namespace vemrak::sim {
namespace {

using namespace std::chrono_literals;
using time_point = ChipReceiver::time_point;

constexpr std::chrono::microseconds kByteTime{10us};
const time_point kStart{};

class ChipReceiverTest : public ::testing::Test {
 protected:
  void SetUp() override { chip_.Configure(kChipLatencyTimer, kUsbFrame); }

  // Bytes 0, 1, 2, ... arriving one byte time apart from `first`.
  void ArriveRun(std::size_t count, time_point first) {
    for (std::size_t i = 0; i < count; ++i) {
      // Each byte's value is its index, so out[61] below checks that order is kept.
      chip_.Arrive(static_cast<std::uint8_t>(i), first + i * kByteTime);
    }
  }

  ChipReceiver chip_;
};

TEST_F(ChipReceiverTest, FullPacketGoesAtTheNextUsbFrame) {
  // One byte more than a full packet: the full packet seals, and the extra byte opens the next
  // one, which is not counted as sealed.
  ArriveRun(kPacketPayload + 1, kStart + kByteTime);
  EXPECT_EQ(chip_.SealedBytes(), kPacketPayload);
  // The payload's last byte arrives well before 1 ms, so the packet leaves at the first frame
  // boundary.
  EXPECT_EQ(chip_.AvailableAt(kPacketPayload), kStart + 1ms);
  std::array<std::uint8_t, 100> out{};
  EXPECT_EQ(chip_.Take(out, kStart + 999us), 0u);
  EXPECT_EQ(chip_.Take(out, kStart + 1ms), kPacketPayload);
  EXPECT_EQ(out[61], 61);
}

TEST_F(ChipReceiverTest, PartPacketGoesWhenTheLatencyTimerRunsOut) {
  ArriveRun(5, kStart + kByteTime);
  // Last byte at 50 us, timer out at 16.05 ms, next frame at 17 ms.
  EXPECT_FALSE(chip_.OpenPacketDue(std::nullopt, kStart + 16ms));
  // A first argument of 10 ms, before the timer runs out at 16.05 ms, keeps the packet open
  // however late the second argument is.
  EXPECT_FALSE(chip_.OpenPacketDue(kStart + 10ms, kStart + 1s));
  ASSERT_TRUE(chip_.OpenPacketDue(kStart + 20ms, kStart + 17ms));
  chip_.SealOpenPacket();
  EXPECT_EQ(chip_.AvailableAt(5), kStart + 17ms);
}

TEST_F(ChipReceiverTest, ByteAfterTheTimerRanOutStartsANewPacket) {
  ArriveRun(3, kStart);
  chip_.Arrive(0xAA, kStart + 30ms);
  EXPECT_EQ(chip_.SealedBytes(), 3u);
  // The third byte arrived at 20 us, so the timer ran out at 16.02 ms and the packet left with the
  // 17 ms frame.
  EXPECT_EQ(chip_.AvailableAt(3), kStart + 17ms);
  std::array<std::uint8_t, 4> out{};
  // Only 3 of the 4 come out, because the 0xAA sits in a packet that has not been sealed.
  EXPECT_EQ(chip_.Take(out, kStart + 1s), 3u);
}

TEST_F(ChipReceiverTest, ReadsMayTakePartOfAPacket) {
  ArriveRun(kPacketPayload, kStart);
  std::array<std::uint8_t, 10> out{};
  EXPECT_EQ(chip_.Take(out, kStart + 1s), 10u);
  EXPECT_EQ(chip_.SealedBytes(), kPacketPayload - 10);
  EXPECT_EQ(chip_.Take(out, kStart + 1s), 10u);
  EXPECT_EQ(out[0], 10);
}

TEST_F(ChipReceiverTest, WithoutTimerOrFramesOnlyBytesArrivingTogetherShareAPacket) {
  chip_.Configure(0ms, 0ms);
  for (std::uint8_t byte : {1, 2, 3})
    chip_.Arrive(byte, kStart);
  EXPECT_EQ(chip_.SealedBytes(), 0u);
  chip_.Arrive(4, kStart + kByteTime);
  EXPECT_EQ(chip_.SealedBytes(), 3u);
  EXPECT_EQ(chip_.AvailableAt(3), kStart);
  EXPECT_TRUE(chip_.OpenPacketDue(std::nullopt, kStart + kByteTime));
}

TEST_F(ChipReceiverTest, ClearDropsEverything) {
  ArriveRun(kPacketPayload + 5, kStart);
  chip_.Clear();
  EXPECT_EQ(chip_.SealedBytes(), 0u);
  EXPECT_FALSE(chip_.OpenPacketDue(std::nullopt, kStart + 1s));
}

}  // namespace
}  // namespace vemrak::sim
