/*
 * Tests LibftdiBackend, which offers FT_-style calls (index, handle, FT_STATUS) over a ChipBus and
 * a ChipInspector. The fixture wires it to a FakeChipBus holding one chip at bus 1, port 2, an
 * empty ScriptedInspector, and a ManualClock, so read timing is exact and costs no real time.
 * Tests reach each port's record through bus.ports or OpenFirst. The failure listener shows which
 * errors are told and how often. Chips the backend took from the kernel must be given back once,
 * at GiveBackChips or at destruction.
 */
#include "platform/libftdi/ftdi_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/libftdi/fake_chip_bus.h"
#include "platform/termination.h"

namespace vemrak::libftdi {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::EmptyRead;
using testing::FakeChipBus;
using ::testing::HasSubstr;
using testing::PortState;

using Bytes = std::vector<std::uint8_t>;

class FtdiBackendTest : public ::testing::Test {
 protected:
  // With this chip, index 0 is the only device; tests that need others attach more or clear the
  // list first.
  FtdiBackendTest() { bus.Attach(1, {2}); }

  // Opens device 0 and hands back what its port records.
  PortState& OpenFirst() {
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions returning
    // void; the returned state is that of the most recent open.
    EXPECT_EQ(backend.Open(0, &handle), FT_OK);
    return *bus.ports.back();
  }

  ManualClock clock;
  FakeChipBus bus{clock};
  testing::ScriptedInspector inspector;
  LibftdiBackend backend{bus, inspector, clock};
  FT_HANDLE handle = nullptr;
};

TEST_F(FtdiBackendTest, OpensByIndexInBusPortAndInterfaceOrder) {
  bus.list.devices.clear();
  bus.Attach(2, {1});
  bus.Attach(1, {3, 1}, 0x6010);
  bus.Attach(1, {2});
  std::uint32_t count = 0;
  ASSERT_EQ(backend.ListDevices(&count), FT_OK);
  ASSERT_EQ(count, 4u);
  for (int index = 0; index < 4; ++index) {
    FT_HANDLE opened = nullptr;
    ASSERT_EQ(backend.Open(index, &opened), FT_OK);
  }
  ASSERT_EQ(bus.opened.size(), 4u);
  const std::vector<std::pair<ChipLocation, int>> expected = {
      {{1, {2}}, 0}, {{1, {3, 1}}, 0}, {{1, {3, 1}}, 1}, {{2, {1}}, 0}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(bus.opened[i].location, expected[i].first) << i;
    EXPECT_EQ(bus.opened[i].interfaceIndex, expected[i].second) << i;
  }
}

// Open sends exactly these two settings, in this order, and no baud rate or flow control.
TEST_F(FtdiBackendTest, OpenSetsTheLineAsADriverDoes) {
  PortState& port = OpenFirst();
  EXPECT_THAT(port.calls, ElementsAre("SetDataFormat8N1", "SetLatencyTimer 1"));
  EXPECT_NE(handle, nullptr);
}

// With one device, -1 and 1 are both out of range: each fails with the index in the text, the bus
// is never opened and the handle stays null.
TEST_F(FtdiBackendTest, OpenOfAMissingIndexFailsWithoutTouchingTheBus) {
  for (const int index : {-1, 1}) {
    EXPECT_EQ(backend.Open(index, &handle), FT_DEVICE_NOT_FOUND) << index;
    EXPECT_THAT(backend.LastErrorText(), HasSubstr("index " + std::to_string(index)));
  }
  EXPECT_TRUE(bus.opened.empty());
  EXPECT_EQ(handle, nullptr);
}

// A list code of -5 gives FT_IO_ERROR both times and leaves the caller's count at 7. The repeated
// identical failure reaches the listener only once.
TEST_F(FtdiBackendTest, ListFailureIsReportedOnce) {
  bus.list.code = -5;
  bus.list.detail = "libusb_get_device_list() failed";
  std::vector<std::string> told;
  backend.SetFailureListener([&](const std::string& text) { told.push_back(text); });
  std::uint32_t count = 7;
  EXPECT_EQ(backend.ListDevices(&count), FT_IO_ERROR);
  EXPECT_EQ(backend.ListDevices(&count), FT_IO_ERROR);
  EXPECT_EQ(count, 7u);
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("libusb_get_device_list() failed"));
  EXPECT_EQ(told, std::vector<std::string>{backend.LastErrorText()});
}

// The denied open is told once although it is tried twice. The bad index changes the text and is
// told. Going back to the denied open changes it again, so it is told a third time, identical to
// the first.
TEST_F(FtdiBackendTest, OpenFailureIsExplainedAndToldOncePerChange) {
  OpenAttempt denied;
  denied.code = -4;
  denied.usbOpenCode = LIBUSB_ERROR_ACCESS;
  bus.FailOpen({1, {2}}, std::move(denied));
  std::vector<std::string> told;
  backend.SetFailureListener([&](const std::string& text) { told.push_back(text); });

  EXPECT_EQ(backend.Open(0, &handle), FT_ACCESS_DENIED);
  EXPECT_EQ(backend.Open(0, &handle), FT_ACCESS_DENIED);
  EXPECT_EQ(backend.Open(5, &handle), FT_DEVICE_NOT_FOUND);
  EXPECT_EQ(backend.Open(0, &handle), FT_ACCESS_DENIED);

  ASSERT_EQ(told.size(), 3u);
  EXPECT_THAT(told[0], HasSubstr("No permission to open the FTDI device on USB bus 1, port 2"));
  EXPECT_THAT(told[1], HasSubstr("index 5"));
  EXPECT_EQ(told[2], told[0]);
  EXPECT_EQ(backend.LastErrorText(), told[0]);
  EXPECT_EQ(handle, nullptr);
}

// A port is made and then destroyed when the latency setting (scripted to -2) fails, so a half-set
// chip is not left open and the handle stays null.
TEST_F(FtdiBackendTest, OpenThatCannotSetTheLineClosesTheChip) {
  bus.failing["SetLatencyTimer"] = -2;
  EXPECT_EQ(backend.Open(0, &handle), FT_IO_ERROR);
  EXPECT_EQ(handle, nullptr);
  ASSERT_EQ(bus.ports.size(), 1u);
  EXPECT_TRUE(bus.ports[0]->closed);
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("did not accept the latency timer"));
}

// After one Close, the handle is refused by Close, Read, Write and Purge alike.
TEST_F(FtdiBackendTest, CloseReleasesTheChipOnce) {
  PortState& port = OpenFirst();
  EXPECT_EQ(backend.Close(handle), FT_OK);
  EXPECT_TRUE(port.closed);
  EXPECT_EQ(backend.Close(handle), FT_INVALID_HANDLE);
  std::uint8_t byte = 0;
  std::uint32_t moved = 0;
  EXPECT_EQ(backend.Read(handle, &byte, 1, &moved), FT_INVALID_HANDLE);
  EXPECT_EQ(backend.Write(handle, &byte, 1, &moved), FT_INVALID_HANDLE);
  EXPECT_EQ(backend.Purge(handle, FT_PURGE_RX), FT_INVALID_HANDLE);
}

struct PurgeCase {
  std::uint32_t mask;
  std::vector<std::string> calls;
};

class FtdiPurgeTest : public FtdiBackendTest, public ::testing::WithParamInterface<PurgeCase> {};

// The driver's RX is what came from the instrument: libftdi's input flush, not the deprecated
// purge call of the same name.
TEST_P(FtdiPurgeTest, FlushesTheDirectionsAsked) {
  PortState& port = OpenFirst();
  port.calls.clear();
  EXPECT_EQ(backend.Purge(handle, GetParam().mask), FT_OK);
  EXPECT_EQ(port.calls, GetParam().calls);
}

// Mask 0 sends nothing; both bits flush received bytes first, then transmitted ones.
INSTANTIATE_TEST_SUITE_P(
    Masks, FtdiPurgeTest,
    ::testing::Values(PurgeCase{0, {}}, PurgeCase{FT_PURGE_RX, {"FlushReceived"}},
                      PurgeCase{FT_PURGE_TX, {"FlushTransmitted"}},
                      PurgeCase{FT_PURGE_RX | FT_PURGE_TX, {"FlushReceived", "FlushTransmitted"}}));

// Only the receive flush is scripted to fail; the test checks the status and the text, not whether
// the transmit flush was still sent.
TEST_F(FtdiBackendTest, PurgeThatFailsIsReported) {
  bus.failing["FlushReceived"] = -1;
  OpenFirst();
  EXPECT_EQ(backend.Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_IO_ERROR);
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("purge"));
}

struct FlowCase {
  std::uint16_t flow;
  FT_STATUS status;
  std::vector<std::string> calls;
};

class FtdiFlowTest : public FtdiBackendTest, public ::testing::WithParamInterface<FlowCase> {};

// The 0x11 and 0x13 characters reach the chip, as 17 and 19, only in the 0x0400 mode.
TEST_P(FtdiFlowTest, MapsTheDriversModes) {
  PortState& port = OpenFirst();
  port.calls.clear();
  EXPECT_EQ(backend.SetFlowControl(handle, GetParam().flow, 0x11, 0x13), GetParam().status);
  EXPECT_EQ(port.calls, GetParam().calls);
}

// 0x0300 is neither 0x0200 nor 0x0400 nor another listed mode; it is refused with
// FT_INVALID_PARAMETER and sends nothing to the chip.
INSTANTIATE_TEST_SUITE_P(Modes, FtdiFlowTest,
                         ::testing::Values(FlowCase{0x0000, FT_OK, {"SetFlowControl None"}},
                                           FlowCase{
                                               FT_FLOW_RTS_CTS, FT_OK, {"SetFlowControl RtsCts"}},
                                           FlowCase{0x0200, FT_OK, {"SetFlowControl DtrDsr"}},
                                           FlowCase{0x0400, FT_OK, {"SetXonXoff 17 19"}},
                                           FlowCase{0x0300, FT_INVALID_PARAMETER, {}}));

TEST_F(FtdiBackendTest, FlowControlTheChipRefusesFails) {
  bus.failing["SetFlowControl"] = -1;
  OpenFirst();
  EXPECT_EQ(backend.SetFlowControl(handle, FT_FLOW_RTS_CTS, 0, 0), FT_IO_ERROR);
}

// A refused baud rate maps to FT_INVALID_BAUD_RATE, not FT_IO_ERROR. The failure is scripted on
// the port's state because the port is already open.
TEST_F(FtdiBackendTest, BaudRateGoesToTheChip) {
  PortState& port = OpenFirst();
  EXPECT_EQ(backend.SetBaudRate(handle, 1'000'000), FT_OK);
  EXPECT_EQ(port.calls.back(), "SetBaudRate 1000000");
  port.failing["SetBaudRate"] = -1;
  EXPECT_EQ(backend.SetBaudRate(handle, 12), FT_INVALID_BAUD_RATE);
}

// Each read test runs under both EmptyRead behaviours, with read and write timeouts of 1000 ms.
class FtdiReadTest : public FtdiBackendTest, public ::testing::WithParamInterface<EmptyRead> {
 protected:
  FtdiReadTest() {
    bus.emptyRead = GetParam();
    port = &OpenFirst();
    backend.SetTimeouts(handle, 1000, 1000);
  }

  // `received` is reset first, so a count left from an earlier read cannot pass for this one.
  FT_STATUS ReadInto(Bytes& buffer) {
    received = 0;
    return backend.Read(handle, buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                        &received);
  }

  PortState* port = nullptr;
  std::uint32_t received = 0;
};

// Arrivals come at 10 ms and 30 ms. The read keeps transferring until all 5 bytes are in and
// returns exactly at 30 ms.
TEST_P(FtdiReadTest, WaitsForTheWholeCountAcrossTransfers) {
  port->Arrive(10ms, {1, 2});
  port->Arrive(30ms, {3, 4, 5});
  Bytes buffer(5);
  EXPECT_EQ(ReadInto(buffer), FT_OK);
  EXPECT_EQ(received, 5u);
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4, 5));
  EXPECT_EQ(clock.Elapsed(), 30ms);
}

// By the 1000 ms deadline, 3 bytes have come at 0 ms and 1 at 5 ms; the byte at 1500 ms is too
// late. The read returns FT_OK with 4 bytes after exactly 1000 ms, and the fifth slot keeps 0xEE.
TEST_P(FtdiReadTest, EndsAtTheReadTimeoutLeavingMissingBytesAlone) {
  port->Arrive(0ms, {1, 2, 3});
  port->Arrive(5ms, {4});
  port->Arrive(1500ms, {9});
  Bytes buffer(5, 0xEE);
  EXPECT_EQ(ReadInto(buffer), FT_OK);
  EXPECT_EQ(received, 4u);
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3, 4, 0xEE));
  EXPECT_EQ(clock.Elapsed(), 1000ms);
}

// An arrival exactly at the 1000 ms deadline still counts.
TEST_P(FtdiReadTest, DeliversEverythingThatCameByTheDeadline) {
  port->Arrive(1000ms, {1, 2, 3});
  Bytes buffer(3);
  EXPECT_EQ(ReadInto(buffer), FT_OK);
  EXPECT_EQ(received, 3u);
  EXPECT_THAT(buffer, ElementsAre(1, 2, 3));
}

// With no data and a 250 ms read timeout, the read returns FT_OK with 0 bytes, an untouched
// buffer, and 250 ms spent.
TEST_P(FtdiReadTest, SilenceCostsOneReadTimeout) {
  backend.SetTimeouts(handle, 250, 1000);
  Bytes buffer(5, 0x47);
  EXPECT_EQ(ReadInto(buffer), FT_OK);
  EXPECT_EQ(received, 0u);
  EXPECT_THAT(buffer, ::testing::Each(0x47));
  EXPECT_EQ(clock.Elapsed(), 250ms);
}

// One transfer of 10 bytes serves both reads. The second read is filled from libftdi's buffer, so
// no time passes.
TEST_P(FtdiReadTest, KeepsWhatATransferBroughtBeyondTheCount) {
  port->Arrive(0ms, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  Bytes first(4);
  Bytes second(6);
  EXPECT_EQ(ReadInto(first), FT_OK);
  EXPECT_EQ(ReadInto(second), FT_OK);
  EXPECT_THAT(first, ElementsAre(1, 2, 3, 4));
  EXPECT_THAT(second, ElementsAre(5, 6, 7, 8, 9, 10));
  EXPECT_EQ(clock.Elapsed(), 0ms);
}

// After 1 of 3 bytes is read, the purge must drop bytes 2 and 3 still held in libftdi's buffer, so
// the next read gets 7.
TEST_P(FtdiReadTest, PurgeDropsWhatLibftdiStillHolds) {
  port->Arrive(0ms, {1, 2, 3});
  Bytes first(1);
  ASSERT_EQ(ReadInto(first), FT_OK);
  ASSERT_EQ(backend.Purge(handle, FT_PURGE_RX | FT_PURGE_TX), FT_OK);
  port->Arrive(0ms, {7});
  Bytes next(1);
  EXPECT_EQ(ReadInto(next), FT_OK);
  EXPECT_THAT(next, ElementsAre(7));
}

// Every USB timeout handed to ReadData lies within 1 ms to 1000 ms. A zero timeout in libusb means
// no limit, which would let one read outlast the deadline.
TEST_P(FtdiReadTest, UsbTimeoutsStayWithinTheDeadlineAndAreNeverForEver) {
  port->Arrive(400ms, {1});
  Bytes buffer(2);
  ReadInto(buffer);
  ASSERT_FALSE(port->readTimeouts.empty());
  for (const auto timeout : port->readTimeouts) {
    EXPECT_GE(timeout, 1ms);
    EXPECT_LE(timeout, 1000ms);
  }
}

// A zero count with a null buffer is FT_OK, and ReadData is never called.
TEST_P(FtdiReadTest, ZeroCountAsksNothingOfTheChip) {
  EXPECT_EQ(backend.Read(handle, nullptr, 0, &received), FT_OK);
  EXPECT_EQ(port->readCalls, 0);
}

// A vanished device on the first transfer gives FT_DEVICE_NOT_FOUND, writes nothing into the
// buffer, and says "unplugged".
TEST_P(FtdiReadTest, TransferErrorEndsTheRead) {
  port->nextTransferError = LIBUSB_ERROR_NO_DEVICE;
  Bytes buffer(3, 0xEE);
  EXPECT_EQ(ReadInto(buffer), FT_DEVICE_NOT_FOUND);
  EXPECT_THAT(buffer, ::testing::Each(0xEE));
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("unplugged"));
}

// "Emulated" and "Real" follow the two EmptyRead values' own comments.
INSTANTIATE_TEST_SUITE_P(Chips, FtdiReadTest,
                         ::testing::Values(EmptyRead::kTimeout, EmptyRead::kStatusOnly),
                         [](const auto& info) {
                           return info.param == EmptyRead::kTimeout ? "Emulated" : "Real";
                         });

// The whole buffer goes out in one WriteData call, and that call gets the 250 ms write timeout.
TEST_F(FtdiBackendTest, WriteSendsTheWholeBufferWithinTheWriteTimeout) {
  PortState& port = OpenFirst();
  backend.SetTimeouts(handle, 1000, 250);
  const std::array<std::uint8_t, 5> request{0x4C, 0xA6, 0xB2, 0x12, 0x47};
  std::uint32_t written = 0;
  EXPECT_EQ(backend.Write(handle, request.data(), 5, &written), FT_OK);
  EXPECT_EQ(written, 5u);
  EXPECT_THAT(port.written, ElementsAreArray(request));
  EXPECT_THAT(port.writeTimeouts, ElementsAre(250ms));
}

// A write timeout becomes FT_IO_ERROR, reports 0 bytes written, and says "timed out".
TEST_F(FtdiBackendTest, WriteThatTimesOutIsAnIoError) {
  PortState& port = OpenFirst();
  port.writeResult = LIBUSB_ERROR_TIMEOUT;
  const std::uint8_t byte = 0;
  std::uint32_t written = 0;
  EXPECT_EQ(backend.Write(handle, &byte, 1, &written), FT_IO_ERROR);
  EXPECT_EQ(written, 0u);
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("timed out"));
}

// A chip at 1-2 whose serial port ttyUSB0 is held as `holders` says.
ChipUse HeldPort(TtyHolders holders) {
  ChipUse use;
  use.facts.present = true;
  use.facts.driver = "ftdi_sio";
  use.facts.tty = "ttyUSB0";
  use.holders = std::move(holders);
  return use;
}

// By position, a TtyHolders value here lists processes with the tty open, processes holding its
// lock file, an exclusive-mode flag, and processes that could not be inspected.
struct InUseCase {
  const char* name;
  TtyHolders holders;
  const char* holderText;
};

class FtdiInUseTest : public FtdiBackendTest, public ::testing::WithParamInterface<InUseCase> {};

// A held port makes Open return FT_DEVICE_BUSY before bus.Open, so the kernel keeps the chip. The
// inspector is asked once, with the exclusive probe. The text names /dev/ttyUSB0 and the holder,
// and the listener hears it once.
TEST_P(FtdiInUseTest, AChipWhosePortIsHeldIsLeftToTheKernel) {
  inspector.uses[{{1, {2}}, 0}] = HeldPort(GetParam().holders);
  std::vector<std::string> told;
  backend.SetFailureListener([&told](const std::string& text) { told.push_back(text); });
  EXPECT_EQ(backend.Open(0, &handle), FT_DEVICE_BUSY);
  EXPECT_TRUE(bus.opened.empty()) << "the chip was taken from the kernel's driver";
  EXPECT_THAT(inspector.probes, ElementsAre(true));
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("in use by another program"));
  EXPECT_THAT(backend.LastErrorText(), HasSubstr("/dev/ttyUSB0"));
  EXPECT_THAT(backend.LastErrorText(), HasSubstr(GetParam().holderText));
  EXPECT_EQ(told.size(), 1u);
}

// The expected wording depends on the holder: a name with its pid, a pid alone when the name is
// empty, a lock file, or exclusive mode.
INSTANTIATE_TEST_SUITE_P(
    Holders, FtdiInUseTest,
    ::testing::Values(
        InUseCase{"OpenFile", {{{4242, "gpslogger"}}, {}, false, {}}, "gpslogger (pid 4242)"},
        InUseCase{"NamelessProcess", {{{77, ""}}, {}, false, {}}, "a program with pid 77"},
        InUseCase{
            "LockFile", {{}, {{812, "minicom"}}, false, {}}, "minicom (pid 812) by its lock file"},
        InUseCase{"ExclusiveMode", {{}, {}, true, {}}, "exclusive mode"}),
    [](const ::testing::TestParamInfo<InUseCase>& info) { return std::string(info.param.name); });

// Processes that could not be inspected (pids 1 and 612) are not enough to refuse the chip; the
// open goes ahead.
TEST_F(FtdiBackendTest, HiddenProcessesAloneDoNotKeepAChip) {
  TtyHolders holders;
  holders.uninspected = {{1, "systemd"}, {612, "gpsd"}};
  inspector.uses[{{1, {2}}, 0}] = HeldPort(holders);
  EXPECT_EQ(backend.Open(0, &handle), FT_OK);
  EXPECT_EQ(bus.opened.size(), 1u);
}

// Index 1 is the chip at 1-3; the busy 1-2 is never opened, so the only recorded open is 1-3's.
TEST_F(FtdiBackendTest, AHeldChipDoesNotKeepTheNextOneFromOpening) {
  bus.Attach(1, {3});
  inspector.uses[{{1, {2}}, 0}] = HeldPort({{{4242, "gpslogger"}}, {}, false, {}});
  EXPECT_EQ(backend.Open(0, &handle), FT_DEVICE_BUSY);
  ASSERT_EQ(backend.Open(1, &handle), FT_OK);
  ASSERT_EQ(bus.opened.size(), 1u);
  EXPECT_EQ(bus.opened[0].location, (ChipLocation{1, {3}}));
}

// Three open-and-close rounds give nothing back in between. GiveBackChips, called while the fourth
// open's handle is still open, returns only 1-2, because 1-3 was never opened, and records ports
// as closed by then. A second call finds nothing left.
TEST_F(FtdiBackendTest, ChipsTakenFromTheKernelAreKeptUntilGivenBackOnce) {
  bus.Attach(1, {3});
  bus.kernelDriver = {{{1, {2}}, 0}, {{1, {3}}, 0}};
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(backend.Open(0, &handle), FT_OK);
    ASSERT_EQ(backend.Close(handle), FT_OK);
  }
  EXPECT_TRUE(bus.givenBack.empty()) << "the serial port would come and go with each poll";
  ASSERT_EQ(backend.Open(0, &handle), FT_OK);
  EXPECT_TRUE(backend.GiveBackChips().empty());
  ASSERT_EQ(bus.givenBack.size(), 1u) << "only the chip that was taken goes back";
  EXPECT_EQ(bus.givenBack[0].location, (ChipLocation{1, {2}}));
  EXPECT_TRUE(bus.givenBack[0].portsClosed) << "given back while a port was still open";
  EXPECT_TRUE(backend.GiveBackChips().empty());
  EXPECT_EQ(bus.givenBack.size(), 1u);
}

// The backend has its own bus in an inner scope, so its destructor runs at the closing brace. The
// destructor gives 1-4 back with ports closed and tells the listener the failure with the place
// and the libusb error name. The fixture's empty inspector lets the open through.
TEST_F(FtdiBackendTest, TheBackendGivesChipsBackWhenItEndsAndTellsWhatFailed) {
  ManualClock ownClock;
  FakeChipBus ownBus{ownClock};
  ownBus.Attach(2, {1, 4});
  ownBus.kernelDriver = {{{2, {1, 4}}, 0}};
  ownBus.giveBackCodes[{2, {1, 4}}] = LIBUSB_ERROR_ACCESS;
  std::vector<std::string> told;
  {
    LibftdiBackend own{ownBus, inspector, ownClock};
    own.SetFailureListener([&told](const std::string& text) { told.push_back(text); });
    ASSERT_EQ(own.Open(0, &handle), FT_OK);
  }
  ASSERT_EQ(ownBus.givenBack.size(), 1u);
  EXPECT_TRUE(ownBus.givenBack[0].portsClosed);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_THAT(told[0], HasSubstr("bus 2, port 1.4"));
  EXPECT_THAT(told[0], HasSubstr("LIBUSB_ERROR_ACCESS"));
}

// Index 1 is interface B of the two-interface chip at 3-1.4. Describe asks the inspector without
// the exclusive probe. usbAccess follows TryUsbOpen: success by default gives kAllowed, a scripted
// access error gives kDenied. Index 2 is past the list.
TEST_F(FtdiBackendTest, DescribeGivesTheSystemsNamesAndHoldersWithoutProbing) {
  bus.list.devices.clear();
  bus.Attach(3, {1, 4}, 0x6010);
  ChipUse use = HeldPort({{{4242, "gpslogger"}}, {{812, "minicom"}}, false, {{612, "gpsd"}}});
  use.facts.usbSerial = "FT9XKL2";
  use.facts.usbNode = "/dev/bus/usb/003/017";
  inspector.uses[{{3, {1, 4}}, 1}] = use;
  ft::DeviceDescription description;
  ASSERT_EQ(backend.Describe(1, &description), FT_OK);
  EXPECT_EQ(description.usbPort, "3-1.4");
  EXPECT_EQ(description.chipSerial, "FT9XKL2");
  EXPECT_EQ(description.interfaceIndex, 1);
  EXPECT_EQ(description.interfaceCount, 2);
  EXPECT_EQ(description.tty, "ttyUSB0");
  EXPECT_EQ(description.kernelDriver, "ftdi_sio");
  EXPECT_EQ(description.usbNode, "/dev/bus/usb/003/017");
  ASSERT_EQ(description.holders.size(), 2u);
  EXPECT_EQ(description.holders[0].pid, 4242);
  EXPECT_EQ(description.holders[1].name, "minicom");
  ASSERT_EQ(description.uninspected.size(), 1u);
  EXPECT_EQ(description.uninspected[0].pid, 612);
  EXPECT_TRUE(description.InUse());
  EXPECT_EQ(description.usbAccess, ft::DeviceDescription::Access::kAllowed);
  EXPECT_THAT(inspector.probes, ElementsAre(false));
  bus.usbOpenCodes[{3, {1, 4}}] = LIBUSB_ERROR_ACCESS;
  ASSERT_EQ(backend.Describe(0, &description), FT_OK);
  EXPECT_EQ(description.usbAccess, ft::DeviceDescription::Access::kDenied);
  EXPECT_EQ(backend.Describe(2, &description), FT_DEVICE_NOT_FOUND);
}

// Open set the latency to 1 ms, and the value is read back from the chip's state; a null handle is
// refused.
TEST_F(FtdiBackendTest, LatencyTimerIsReadFromTheChip) {
  OpenFirst();
  std::uint8_t latency = 0;
  ASSERT_EQ(backend.GetLatencyTimer(handle, &latency), FT_OK);
  EXPECT_EQ(latency, 1);
  EXPECT_EQ(backend.GetLatencyTimer(nullptr, &latency), FT_INVALID_HANDLE);
}

using FtdiBackendDeathTest = FtdiBackendTest;

// In a child process: a caught signal is remembered for good. Nothing waits for the chip any
// more, but a last request (the loader's communication reset) still goes out.
TEST_F(FtdiBackendDeathTest, OnceAskedToEndReadsAndOpensFailAtOnceAndWritesStillGoOut) {
  // EXPECT_EXIT runs the block in a child process, so the signal and the TerminationGuard do not
  // touch the rest of the suite. The child exits 0 only if every check holds: the read fails with
  // 0 bytes although 3 had arrived, the write still sends all 3, and a new open fails with "asked
  // to end". std::_Exit skips destructors and at-exit handlers in the child.
  EXPECT_EXIT(
      {
        const TerminationGuard guard;
        PortState& port = OpenFirst();
        port.Arrive(0ms, {1, 2, 3});
        std::raise(SIGINT);
        std::uint8_t buffer[3] = {};
        std::uint32_t received = 0;
        std::uint32_t written = 0;
        FT_HANDLE other = nullptr;
        const bool stopped = backend.Read(handle, buffer, 3, &received) == FT_IO_ERROR &&
                             received == 0 && backend.Write(handle, buffer, 3, &written) == FT_OK &&
                             written == 3 && port.written.size() == 3 &&
                             backend.Open(0, &other) == FT_IO_ERROR &&
                             backend.LastErrorText().find("asked to end") != std::string::npos;
        std::_Exit(stopped ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vemrak::libftdi
