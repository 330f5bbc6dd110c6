// Every libusb and libftdi failure of the backend becomes a driver status here, with a sentence
// that tells the user what happened and, where the user can act, what to do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ftd2xx.h"
#include "platform/libftdi/chip_bus.h"
#include "platform/libftdi/tty_holders.h"

namespace vemrak::libftdi {

struct Failure {
  FT_STATUS status = FT_OK;
  std::string text;
};

enum class Setting { kBaudRate, kDataFormat, kFlowControl, kLatencyTimer, kPurge };

// libusb's LIBUSB_ERROR_* codes.
FT_STATUS StatusForUsbError(int libusbCode);

Failure ListFailure(const ChipList& list);
Failure NoSuchDevice(int index, std::size_t attached);
// `where` names the chip, as DescribeChip does.
Failure OpenFailure(const OpenAttempt& attempt, const std::string& where);
// The chip's serial port /dev/`tty` is held as `holders` says; the chip was left alone.
Failure InUseFailure(const TtyHolders& holders, const std::string& tty, const std::string& where);
// "minicom (pid 1234)", or what is known of it.
std::string ProcessText(const ProcessName& process);
// The program was asked to end (SIGINT, SIGTERM) and makes no more calls to the chips.
Failure Stopping();
// The kernel driver could not be given interface `interfaceIndex` back.
Failure GiveBackFailure(const std::string& where, int libusbCode);
// `code` is the libftdi call's own result; `detail` its sentence.
Failure SettingFailure(Setting setting, int code, const std::string& detail,
                       const std::string& where);
Failure UnknownFlowControl(std::uint16_t flow);
// A read or write that libusb failed with `libusbCode`.
Failure TransferFailure(bool writing, int libusbCode, const std::string& where);
Failure InvalidHandle();

}  // namespace vemrak::libftdi
