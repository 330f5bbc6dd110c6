/*
 * Drives DeviceLink against FakeBackend, which ft::ScopedBackend installs in place of the driver.
 * The fake records each call's name, handle and arguments, and returns statuses the test sets. The
 * tests fix the order of calls when opening, what happens when a step fails, and how send, receive
 * and device counting report status and byte counts.
 */
#include "core/link/device_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "support/fake_backend.h"

namespace vemrak {
namespace {

using ::testing::ElementsAre;
using testing::FakeBackend;

// Members are built in declaration order and destroyed in reverse, so link goes before scope, and
// scope before fake.
class DeviceLinkTest : public ::testing::Test {
 protected:
  FakeBackend fake;
  ft::ScopedBackend scope{fake};
  DeviceLink link;
};

TEST_F(DeviceLinkTest, OpenPortConfiguresInOrder) {
  ASSERT_TRUE(link.OpenPort(2, kBaudRate));
  EXPECT_TRUE(link.PortOpen());
  // Exactly these five driver calls occur, in this order; any change to the opening sequence fails
  // here.
  EXPECT_THAT(fake.CallNames(),
              ElementsAre("Open", "SetBaudRate", "SetFlowControl", "SetTimeouts", "Purge"));
  EXPECT_THAT(fake.calls[0].args, ElementsAre(2u));
  EXPECT_THAT(fake.calls[1].args, ElementsAre(1'000'000u));
  EXPECT_THAT(fake.calls[2].args, ElementsAre(0x0100u, 0u, 0u));
  EXPECT_THAT(fake.calls[3].args, ElementsAre(1000u, 1000u));
  EXPECT_THAT(fake.calls[4].args, ElementsAre(3u));
  // Starts at 1 because Open is the call that yields the handle; every later call must use that
  // same handle.
  for (std::size_t i = 1; i < fake.calls.size(); ++i)
    EXPECT_EQ(fake.calls[i].handle, link.Handle());
}

// A failed flow-control setting does not stop timeouts and purge from being set, but OpenPort then
// closes the port and returns false.
TEST_F(DeviceLinkTest, FailedFlowControlStillSetsTimeoutsAndPurgesThenCloses) {
  fake.flowStatus = FT_IO_ERROR;
  EXPECT_FALSE(link.OpenPort(0, kBaudRate));
  EXPECT_FALSE(link.PortOpen());
  EXPECT_THAT(fake.CallNames(), ElementsAre("Open", "SetBaudRate", "SetFlowControl", "SetTimeouts",
                                            "Purge", "Close"));
}

TEST_F(DeviceLinkTest, IgnoredSettingFailuresStillOpen) {
  fake.otherStatus = FT_IO_ERROR;
  // Failures governed by otherStatus are not checked, so the port still opens.
  EXPECT_TRUE(link.OpenPort(0, kBaudRate));
  EXPECT_TRUE(link.PortOpen());
}

TEST_F(DeviceLinkTest, FailedOpenChangesNothing) {
  fake.openStatus[-1] = FT_DEVICE_NOT_FOUND;
  EXPECT_FALSE(link.OpenPort(-1, kBaudRate));
  EXPECT_FALSE(link.PortOpen());
  // After a failed Open no handle is kept, and LastOpenStatus holds the driver's status.
  EXPECT_EQ(link.Handle(), nullptr);
  EXPECT_EQ(link.LastOpenStatus(), FT_DEVICE_NOT_FOUND);
  EXPECT_THAT(fake.CallNames(), ElementsAre("Open"));
}

TEST_F(DeviceLinkTest, SecondOpenWhileOpenKeepsTheHoldersHandle) {
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  const FT_HANDLE held = link.Handle();
  fake.calls.clear();
  // While a port is open, a second OpenPort makes no driver call and returns false; the later
  // Close still uses the first handle.
  EXPECT_FALSE(link.OpenPort(1, kBaudRate));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_EQ(link.Handle(), held);
  EXPECT_TRUE(link.PortOpen());
  link.ClosePort();
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_EQ(fake.calls[0].handle, held);
}

TEST_F(DeviceLinkTest, SecondCloseCallsNoDriverFunction) {
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  fake.calls.clear();
  link.ClosePort();
  link.ClosePort();
  // Only the first ClosePort reaches the driver.
  EXPECT_THAT(fake.CallNames(), ElementsAre("Close"));
  EXPECT_FALSE(link.PortOpen());
}

TEST_F(DeviceLinkTest, TransfersOnAClosedPortTouchNothing) {
  std::array<std::uint8_t, 3> buffer{7, 8, 9};
  fake.Reply({1, 2, 3});
  // With no port open, sends and receives return false; the buffer and the call log stay as they
  // were, even after an open followed by a close.
  EXPECT_FALSE(link.SendBytes(buffer.data(), 3));
  EXPECT_FALSE(link.ReceiveBytes(buffer.data(), 3));
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  link.ClosePort();
  fake.calls.clear();
  EXPECT_FALSE(link.ReceiveBytes(buffer.data(), 3));
  EXPECT_TRUE(fake.calls.empty());
  EXPECT_THAT(buffer, ElementsAre(7, 8, 9));
}

TEST_F(DeviceLinkTest, ShortReadKeepsTheRestOfTheBuffer) {
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  fake.Reply({1, 2, 3, 4});
  std::array<std::uint8_t, 5> buffer{9, 9, 9, 9, 9};
  // Four of five bytes arrive, yet the read succeeds; the fifth byte keeps its 9 and LastReceived
  // reports 4.
  EXPECT_TRUE(link.ReceiveBytes(buffer.data(), 5));
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4, 9));
  EXPECT_EQ(link.LastReceived(), 4u);
}

TEST_F(DeviceLinkTest, FailedOrClosedReadsDeliverNothing) {
  std::array<std::uint8_t, 2> buffer{};
  fake.Reply({1, 2});
  EXPECT_FALSE(link.ReceiveBytes(buffer.data(), 2));
  // A read that fails, or that happens on a closed port, resets LastReceived to 0.
  EXPECT_EQ(link.LastReceived(), 0u);
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  EXPECT_TRUE(link.ReceiveBytes(buffer.data(), 2));
  EXPECT_EQ(link.LastReceived(), 2u);
  fake.readStatus = FT_IO_ERROR;
  EXPECT_FALSE(link.ReceiveBytes(buffer.data(), 2));
  EXPECT_EQ(link.LastReceived(), 0u);
}

TEST_F(DeviceLinkTest, ResultFollowsTheDriverStatusNotTheCount) {
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  std::array<std::uint8_t, 4> buffer{};
  fake.writtenLimit = 1;
  // The fake writes only 1 of the 4 bytes, yet SendBytes returns true, because only the driver's
  // status decides the result. Failed transfers below leave the port open.
  EXPECT_TRUE(link.SendBytes(buffer.data(), 4));
  fake.writeStatus = FT_IO_ERROR;
  fake.readStatus = FT_IO_ERROR;
  EXPECT_FALSE(link.SendBytes(buffer.data(), 4));
  EXPECT_FALSE(link.ReceiveBytes(buffer.data(), 4));
  EXPECT_TRUE(link.PortOpen());
}

TEST_F(DeviceLinkTest, ZeroCountStillReachesTheDriver) {
  ASSERT_TRUE(link.OpenPort(0, kBaudRate));
  fake.calls.clear();
  std::uint8_t byte = 0;
  // A count of 0 still makes one read call, carrying 0 as its argument.
  EXPECT_TRUE(link.ReceiveBytes(&byte, 0));
  ASSERT_EQ(fake.calls.size(), 1u);
  EXPECT_THAT(fake.calls[0].args, ElementsAre(0u));
}

TEST_F(DeviceLinkTest, CountDevicesReportsStatusAndCount) {
  fake.deviceCount = 3;
  DeviceCount count = link.CountDevices();
  EXPECT_EQ(count.status, FT_OK);
  EXPECT_EQ(count.count, 3u);
  fake.listStatus = FT_IO_ERROR;
  // On failure the status is reported; the test does not check the count then.
  count = link.CountDevices();
  EXPECT_EQ(count.status, FT_IO_ERROR);
}

}  // namespace
}  // namespace vemrak
