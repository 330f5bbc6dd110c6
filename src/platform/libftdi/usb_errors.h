// Every libusb and libftdi failure of the backend becomes a driver status here, with a sentence
// that tells the user what happened and, where the user can act, what to do.
#pragma once

#include <cstdint>
#include <string>

#include "platform/ftd2xx.h"
#include "platform/libftdi/chip_bus.h"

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
// `code` is the libftdi call's own result; `detail` its sentence.
Failure SettingFailure(Setting setting, int code, const std::string& detail,
                       const std::string& where);
Failure UnknownFlowControl(std::uint16_t flow);
// A read or write that libusb failed with `libusbCode`.
Failure TransferFailure(bool writing, int libusbCode, const std::string& where);
Failure InvalidHandle();

}  // namespace vemrak::libftdi
