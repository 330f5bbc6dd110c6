/*
 * Tests how libftdi and libusb failure codes become an FT_STATUS and a sentence for the user.
 * OpenFailure takes an OpenAttempt, made of the libftdi code, the libusb open code, whether a
 * kernel driver was active and libftdi's own detail, along with a phrase naming the device.
 * StatusForUsbError maps bare libusb codes, and TransferFailure and SettingFailure cover reads,
 * writes and settings. The tests check the status and a telling substring of the text rather than
 * whole sentences, except for one latency-timer case.
 */
#include "platform/libftdi/usb_errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libusb.h>

namespace vemrak::libftdi {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Starts lower-case; SentenceStartsWithTheDevice shows it is capitalised when it opens the
// sentence.
const std::string kWhere = "the FTDI device on USB bus 1, port 2";

// The same libftdi code can map differently: for -4 the libusb open code picks the status, and for
// -5 kernelDriverActive splits a busy kernel driver from another program.
struct OpenCase {
  const char* name;
  int code;
  int usbOpenCode;
  bool kernelDriverActive;
  FT_STATUS status;
  const char* advice;  // what the text must tell the user
};

class OpenFailureTest : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenFailureTest, NamesTheCauseAndWhatToDo) {
  OpenAttempt attempt;
  attempt.code = GetParam().code;
  attempt.usbOpenCode = GetParam().usbOpenCode;
  attempt.kernelDriverActive = GetParam().kernelDriverActive;
  // This detail must reach the text when libusb itself reported success, as in
  // OpenFailedThenWorked.
  attempt.detail = "libftdi says so";
  const Failure failure = OpenFailure(attempt, kWhere);
  EXPECT_EQ(failure.status, GetParam().status);
  EXPECT_THAT(failure.text, HasSubstr(GetParam().advice));
}

// Each case names a cause and the advice that must appear, for example a shell command to reload
// udev rules for LIBUSB_ERROR_ACCESS, or the libusb error name when no better advice exists.
INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailureTest,
    ::testing::Values(
        OpenCase{"Unplugged", kChipGone, 0, false, FT_DEVICE_NOT_FOUND, "no longer attached"},
        OpenCase{"NoPermission", -4, LIBUSB_ERROR_ACCESS, false, FT_ACCESS_DENIED,
                 "sudo udevadm control --reload-rules && sudo udevadm trigger"},
        OpenCase{"GoneWhileOpening", -4, LIBUSB_ERROR_NO_DEVICE, false, FT_DEVICE_NOT_FOUND,
                 "no longer attached"},
        OpenCase{"OpenFailedThenWorked", -4, LIBUSB_SUCCESS, false, FT_DEVICE_NOT_OPENED,
                 "libftdi says so"},
        OpenCase{"OpenOutOfMemory", -4, LIBUSB_ERROR_NO_MEM, false, FT_INSUFFICIENT_RESOURCES,
                 "LIBUSB_ERROR_NO_MEM"},
        OpenCase{"DetachRefused", -8, 0, true, FT_ACCESS_DENIED, "60-vemrak2-ftdi.rules"},
        OpenCase{"HeldByKernelDriver", -5, 0, true, FT_DEVICE_BUSY, "sudo rmmod ftdi_sio"},
        OpenCase{"HeldByAnotherProgram", -5, 0, false, FT_DEVICE_BUSY, "another program"},
        OpenCase{"ConfigurationRefused", -3, 0, true, FT_DEVICE_BUSY, "ftdi_sio"},
        OpenCase{"ResetFailed", -6, 0, false, FT_IO_ERROR, "Unplug it and plug it in again"},
        OpenCase{"NoLibusb", kNoUsbContext, 0, false, FT_OTHER_ERROR, "libusb"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OpenFailureTest, SentenceStartsWithTheDevice) {
  OpenAttempt attempt;
  attempt.code = kChipGone;
  EXPECT_THAT(OpenFailure(attempt, kWhere).text, StartsWith("The FTDI device on USB bus 1"));
}

struct UsbCase {
  int code;
  FT_STATUS status;
};

class UsbStatusTest : public ::testing::TestWithParam<UsbCase> {};

// IO, PIPE and TIMEOUT all collapse to FT_IO_ERROR, and anything unlisted is expected to end as
// FT_OTHER_ERROR.
TEST_P(UsbStatusTest, MapsLibusbErrors) {
  EXPECT_EQ(StatusForUsbError(GetParam().code), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Codes, UsbStatusTest,
                         ::testing::Values(UsbCase{LIBUSB_SUCCESS, FT_OK},
                                           UsbCase{LIBUSB_ERROR_ACCESS, FT_ACCESS_DENIED},
                                           UsbCase{LIBUSB_ERROR_BUSY, FT_DEVICE_BUSY},
                                           UsbCase{LIBUSB_ERROR_NO_DEVICE, FT_DEVICE_NOT_FOUND},
                                           UsbCase{LIBUSB_ERROR_IO, FT_IO_ERROR},
                                           UsbCase{LIBUSB_ERROR_PIPE, FT_IO_ERROR},
                                           UsbCase{LIBUSB_ERROR_TIMEOUT, FT_IO_ERROR},
                                           UsbCase{LIBUSB_ERROR_NO_MEM, FT_INSUFFICIENT_RESOURCES},
                                           UsbCase{LIBUSB_ERROR_INVALID_PARAM,
                                                   FT_INVALID_PARAMETER},
                                           UsbCase{LIBUSB_ERROR_OTHER, FT_OTHER_ERROR}));

// The flag picks the direction: false gives text starting "Reading from"; the true cases must
// mention CTS on a timeout, and keep the libusb error name for a pipe error.
TEST(TransferFailureTest, SaysWhichWayAndWhy) {
  const Failure unplugged = TransferFailure(false, LIBUSB_ERROR_NO_DEVICE, kWhere);
  EXPECT_EQ(unplugged.status, FT_DEVICE_NOT_FOUND);
  EXPECT_THAT(unplugged.text, StartsWith("Reading from " + kWhere));
  const Failure stuck = TransferFailure(true, LIBUSB_ERROR_TIMEOUT, kWhere);
  EXPECT_EQ(stuck.status, FT_IO_ERROR);
  EXPECT_THAT(stuck.text, HasSubstr("CTS"));
  const Failure pipe = TransferFailure(true, LIBUSB_ERROR_PIPE, kWhere);
  EXPECT_THAT(pipe.text, HasSubstr("LIBUSB_ERROR_PIPE"));
}

// Only code -1 on the baud rate gives FT_INVALID_BAUD_RATE; -2 there, and any latency timer
// failure, give FT_IO_ERROR, with libftdi's detail in brackets at the end.
TEST(SettingFailureTest, OnlyAnImpossibleBaudRateIsAParameterFault) {
  EXPECT_EQ(SettingFailure(Setting::kBaudRate, -1, "", kWhere).status, FT_INVALID_BAUD_RATE);
  EXPECT_EQ(SettingFailure(Setting::kBaudRate, -2, "", kWhere).status, FT_IO_ERROR);
  const Failure latency = SettingFailure(Setting::kLatencyTimer, -2, "unable", kWhere);
  EXPECT_EQ(latency.status, FT_IO_ERROR);
  EXPECT_EQ(latency.text,
            "The FTDI device on USB bus 1, port 2 did not accept the latency timer "
            "(libftdi: unable).");
}

}  // namespace
}  // namespace vemrak::libftdi
