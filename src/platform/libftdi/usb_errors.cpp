/*
 * Turns libusb and libftdi failure codes into a Failure that pairs an FT_STATUS with a sentence
 * for the user. Each public builder picks the status from the code and the step that failed, then
 * builds the sentence from `where`, the libftdi detail in parentheses and, where the user can act,
 * advice. OpenFailure hands open-time codes to the helpers in the anonymous namespace, which share
 * the same text builders.
 */
#include "platform/libftdi/usb_errors.h"

#include <libusb.h>

namespace vemrak::libftdi {
namespace {

// ftdi_usb_open_dev's results that say which step failed.
constexpr int kFtdiSetConfigurationFailed = -3;
// These values are compared only against ftdi_usb_open_dev's result, so kFtdiListOutOfMemory may
// share -3 with kFtdiSetConfigurationFailed without clashing.
constexpr int kFtdiUsbOpenFailed = -4;
constexpr int kFtdiClaimFailed = -5;
constexpr int kFtdiNoPermission = -8;
constexpr int kFtdiDetachFailed = -11;
// ftdi_usb_find_all's result when memory ran out.
constexpr int kFtdiListOutOfMemory = -3;
// ftdi_set_baudrate's result for a rate the chip cannot make.
constexpr int kFtdiInvalidBaudRate = -1;

// Appended after "No permission to open X. " in every access-denied sentence, whether libftdi or
// libusb reported the refusal.
const char kRuleAdvice[] =
    "Install the udev rule 60-vemrak2-ftdi.rules into /etc/udev/rules.d (the package puts it "
    "into /usr/lib/udev/rules.d), run 'sudo udevadm control --reload-rules && sudo udevadm "
    "trigger', then unplug the device and plug it in again.";

// Only an ASCII lowercase first byte is raised, so "chip 0" becomes "Chip 0". An empty string, or
// one starting with a digit, quote or non-ASCII byte, comes back unchanged.
std::string Capitalized(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 'a' + 'A');
  return text;
}

// An empty detail adds nothing, so the sentence ends "could not be opened." instead of showing
// empty parentheses. For example, "x" gives " (libftdi: x)".
std::string Quoted(const std::string& detail) {
  return detail.empty() ? std::string() : " (libftdi: " + detail + ")";
}

const char* SettingName(Setting setting) {
  switch (setting) {
    case Setting::kBaudRate:
      return "baud rate";
    case Setting::kDataFormat:
      return "data format 8N1";
    case Setting::kFlowControl:
      return "flow control";
    case Setting::kLatencyTimer:
      return "latency timer";
    case Setting::kPurge:
      return "purge of its buffers";
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer. It gives
  // that value a generic word.
  return "setting";
}

Failure AccessDenied(const std::string& where) {
  return {FT_ACCESS_DENIED, "No permission to open " + where + ". " + kRuleAdvice};
}

// Both causes give FT_DEVICE_BUSY. The flag only picks which advice the user sees.
Failure Busy(const std::string& where, bool kernelDriverActive) {
  if (kernelDriverActive)
    return {FT_DEVICE_BUSY,
            Capitalized(where) +
                " is held by the kernel's ftdi_sio driver, which could not be detached from it. "
                "Close any program that uses its serial port (/dev/ttyUSB*), or unload the "
                "driver with 'sudo rmmod ftdi_sio'."};
  return {FT_DEVICE_BUSY, Capitalized(where) +
                              " is in use by another program (another copy of the loader, or a "
                              "program using libftdi or libusb). Close it and try again."};
}

// libusb's own code is checked first: access and a vanished device map directly. LIBUSB_SUCCESS
// means libusb did not fail, so only libftdi's detail can explain. Any other code goes through
// StatusForUsbError and is shown by its libusb name.
Failure UsbOpenFailure(const OpenAttempt& attempt, const std::string& where) {
  if (attempt.usbOpenCode == LIBUSB_ERROR_ACCESS) return AccessDenied(where);
  if (attempt.usbOpenCode == LIBUSB_ERROR_NO_DEVICE)
    return {FT_DEVICE_NOT_FOUND, Capitalized(where) + " is no longer attached."};
  if (attempt.usbOpenCode == LIBUSB_SUCCESS)
    return {FT_DEVICE_NOT_OPENED,
            Capitalized(where) + " could not be opened" + Quoted(attempt.detail) + "."};
  return {StatusForUsbError(attempt.usbOpenCode), Capitalized(where) + " could not be opened: " +
                                                      libusb_error_name(attempt.usbOpenCode) + "."};
}

}  // namespace

// Several libusb codes fold into one status: no-device and not-found both become
// FT_DEVICE_NOT_FOUND, and five transfer errors become FT_IO_ERROR. Any unlisted value, positive
// ones included, becomes FT_OTHER_ERROR.
FT_STATUS StatusForUsbError(int libusbCode) {
  switch (libusbCode) {
    case LIBUSB_SUCCESS:
      return FT_OK;
    case LIBUSB_ERROR_INVALID_PARAM:
      return FT_INVALID_PARAMETER;
    case LIBUSB_ERROR_ACCESS:
      return FT_ACCESS_DENIED;
    case LIBUSB_ERROR_NO_DEVICE:
    case LIBUSB_ERROR_NOT_FOUND:
      return FT_DEVICE_NOT_FOUND;
    case LIBUSB_ERROR_BUSY:
      return FT_DEVICE_BUSY;
    case LIBUSB_ERROR_NO_MEM:
      return FT_INSUFFICIENT_RESOURCES;
    case LIBUSB_ERROR_IO:
    case LIBUSB_ERROR_TIMEOUT:
    case LIBUSB_ERROR_OVERFLOW:
    case LIBUSB_ERROR_PIPE:
    case LIBUSB_ERROR_INTERRUPTED:
      return FT_IO_ERROR;
    default:
      return FT_OTHER_ERROR;
  }
}

Failure ListFailure(const ChipList& list) {
  // kNoUsbContext is tested first. Apart from it, only out-of-memory gets its own status, and
  // every other listing code counts as an I/O error.
  if (list.code == kNoUsbContext)
    return {FT_OTHER_ERROR, "USB devices cannot be reached: libusb could not be started."};
  const FT_STATUS status =
      list.code == kFtdiListOutOfMemory ? FT_INSUFFICIENT_RESOURCES : FT_IO_ERROR;
  return {status, "The USB devices could not be listed" + Quoted(list.detail) + "."};
}

// For example, index 2 with 1 attached gives "There is no FTDI device with index 2; 1 attached."
Failure NoSuchDevice(int index, std::size_t attached) {
  return {FT_DEVICE_NOT_FOUND, "There is no FTDI device with index " + std::to_string(index) +
                                   "; " + std::to_string(attached) + " attached."};
}

Failure OpenFailure(const OpenAttempt& attempt, const std::string& where) {
  // kChipGone and kNoUsbContext must differ from the libftdi values below, or the duplicate case
  // labels would not compile. The default case covers every later setup step as a device that
  // stopped answering.
  switch (attempt.code) {
    case kChipGone:
      return {FT_DEVICE_NOT_FOUND, Capitalized(where) + " is no longer attached."};
    case kNoUsbContext:
      return {FT_OTHER_ERROR, "USB devices cannot be reached: libusb could not be started."};
    case kFtdiUsbOpenFailed:
      return UsbOpenFailure(attempt, where);
    case kFtdiNoPermission:
      return AccessDenied(where);
    case kFtdiSetConfigurationFailed:
    case kFtdiClaimFailed:
    case kFtdiDetachFailed:
      return Busy(where, attempt.kernelDriverActive);
    default:
      return {FT_IO_ERROR, Capitalized(where) + " did not answer while it was being set up" +
                               Quoted(attempt.detail) + ". Unplug it and plug it in again."};
  }
}

std::string ProcessText(const ProcessName& process) {
  // A pid of 0 means nothing is known. A known pid without a name gives "a program with pid 42".
  if (process.pid == 0) return "a program that could not be identified";
  const std::string pid = "pid " + std::to_string(process.pid);
  return process.name.empty() ? "a program with " + pid : process.name + " (" + pid + ")";
}

Failure InUseFailure(const TtyHolders& holders, const std::string& tty, const std::string& where) {
  std::string who;
  // Processes holding the tty are listed first, then lock-file owners, joined by commas. The
  // exclusive-mode wording is used only when both lists are empty.
  for (const ProcessName& process : holders.processes)
    who += (who.empty() ? "" : ", ") + ProcessText(process);
  for (const ProcessName& owner : holders.lockOwners)
    who += (who.empty() ? "" : ", ") + ProcessText(owner) + " by its lock file";
  if (who.empty() && holders.exclusive) who = "a program that opened it in exclusive mode";
  return {FT_DEVICE_BUSY, Capitalized(where) + " is in use by another program: /dev/" + tty +
                              " is held by " + who +
                              ". It was left alone; close that program to use this device."};
}

Failure Stopping() {
  return {FT_IO_ERROR, "Stopped: the program was asked to end."};
}

Failure GiveBackFailure(const std::string& where, int libusbCode) {
  return {StatusForUsbError(libusbCode), "The kernel's serial driver could not be given " + where +
                                             " back (" + libusb_error_name(libusbCode) +
                                             "); unplug it and plug it in again."};
}

Failure SettingFailure(Setting setting, int code, const std::string& detail,
                       const std::string& where) {
  // Only a baud-rate call returning kFtdiInvalidBaudRate gives FT_INVALID_BAUD_RATE. The same
  // value from any other setting stays FT_IO_ERROR.
  const FT_STATUS status = setting == Setting::kBaudRate && code == kFtdiInvalidBaudRate
                               ? FT_INVALID_BAUD_RATE
                               : FT_IO_ERROR;
  return {status, Capitalized(where) + " did not accept the " + SettingName(setting) +
                      Quoted(detail) + "."};
}

Failure UnknownFlowControl(std::uint16_t flow) {
  return {FT_INVALID_PARAMETER, "Unknown flow control mode " + std::to_string(flow) + "."};
}

Failure TransferFailure(bool writing, int libusbCode, const std::string& where) {
  const char* verb = writing ? "Writing to " : "Reading from ";
  // Unplugging is checked before the timeout case. A timeout gets the flow-control hint only when
  // writing; a read timeout falls through to the generic FT_IO_ERROR text.
  if (libusbCode == LIBUSB_ERROR_NO_DEVICE)
    return {FT_DEVICE_NOT_FOUND, verb + where + " failed: the device was unplugged."};
  if (writing && libusbCode == LIBUSB_ERROR_TIMEOUT)
    return {FT_IO_ERROR, verb + where +
                             " timed out: the device did not take the data (with RTS/CTS flow "
                             "control, it keeps CTS off)."};
  return {StatusForUsbError(libusbCode),
          verb + where + " failed: " + libusb_error_name(libusbCode) + "."};
}

Failure InvalidHandle() {
  return {FT_INVALID_HANDLE, "The device handle is not open."};
}

}  // namespace vemrak::libftdi
