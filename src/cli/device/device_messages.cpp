/*
 * Builds the sentences that tell the user why a device or loader could not be reached, most of
 * them ending with what to try next. Each function composes a fresh string around the FTDI device
 * index or count it is given, and keeps no state. Where a driver call failed, the installed ft
 * backend's own last error text is asked for through DriverText and preferred over a generic guess
 * from the status code. Greeting failures are told apart by comparing the bytes received with
 * kGreetingReply, so a reply that was cut reads differently from one that is wrong.
 */
#include "cli/device/device_messages.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "platform/ft_backend.h"

namespace vemrak::cli {
namespace {

// Shared tail of the messages about a loader that is silent or not recognised, so that they all
// give the same remedy.
const char kPowerCycleAdvice[] =
    "check that the instrument is switched on and its loader is running (switch it off and on "
    "again), then retry.";

}  // namespace

// For example, "serial:1962042B" gives "'vemrak2 erase --device serial:1962042B'", and an empty
// device gives "'vemrak2 erase'" with no option at all.
std::string EraseCommand(const std::string& device) {
  return "'vemrak2 erase" + (device.empty() ? std::string() : " --device " + device) + "'";
}

// NoAnswerText puts the missing reply into words, and the sentence goes on after a semicolon with
// the advice for a silent loader.
std::string NotSentText(const std::string& operation, int index, const MissingReply& missing) {
  return "The " + operation + " was not sent: the loader on FTDI device " + std::to_string(index) +
         " " + NoAnswerText(missing) + "; " + SilentLoaderAdvice();
}

std::string SendFailedText(const std::string& operation, int index) {
  // The driver's sentence is added in parentheses only when the installed backend gave one;
  // otherwise the text goes straight on to the advice.
  const std::string driver = DriverText();
  return "The " + operation + " was not sent: the driver could not write to FTDI device " +
         std::to_string(index) + (driver.empty() ? "" : " (" + driver + ")") + "; " +
         SilentLoaderAdvice();
}

std::string UnusableLoaderText(int index, const MissingReply& missing) {
  return "The loader on FTDI device " + std::to_string(index) + " answered the greeting but not " +
         UnansweredText(missing) + ": " + SilentLoaderAdvice();
}

std::string DriverText() {
  // With no backend installed there is nothing to ask, so an empty string stands for "the driver
  // said nothing" here and in every caller.
  const ft::Backend* driver = ft::CurrentBackend();
  return driver == nullptr ? std::string() : driver->LastErrorText();
}

std::string OpenProblem(FT_STATUS status, const std::string& driverText) {
  // The driver's own explanation wins over any guess from the status code.
  if (!driverText.empty()) return driverText;
  switch (status) {
    case FT_ACCESS_DENIED:
      return "no permission to use it. Install the udev rule from packaging/ "
             "(60-vemrak2-ftdi.rules), or run as root.";
    case FT_DEVICE_BUSY:
      return "another driver or program holds it, usually the kernel's ftdi_sio driver. Close "
             "programs that use /dev/ttyUSB*, or unload the driver with 'sudo rmmod ftdi_sio'.";
    // FT_OK reaching this point means the open itself succeeded, so the message blames the port
    // settings that follow it.
    case FT_OK:
      return "it did not accept the port settings (1,000,000 baud, RTS/CTS flow control). "
             "Unplug the device, plug it in again and retry.";
    case FT_DEVICE_NOT_FOUND:
      return "it is no longer attached. Check the USB cable.";
    default:
      // Any other status is shown as its number, e.g. 4 gives "the driver reports status 4. Unplug
      // ...".
      return "the driver reports status " + std::to_string(status) +
             ". Unplug the device, plug it in again and retry.";
  }
}

std::string ListFailureText(FT_STATUS status, const std::string& driverText) {
  // Same preference as OpenProblem: the driver's text replaces the status number.
  if (!driverText.empty()) return "The FTDI devices cannot be listed: " + driverText;
  return "The FTDI devices cannot be listed (driver status " + std::to_string(status) +
         "); check that USB devices can be reached, then retry.";
}

std::string NoDeviceText() {
  return "No FTDI device found: check the USB cable and that the instrument is switched on.";
}

std::string NoSuchDeviceText(int index, std::uint32_t attached) {
  const std::string count = std::to_string(attached);
  // Index 3 with 2 attached gives "There is no FTDI device 3: 2 are attached, numbered from 0
  // ('vemrak2 devices' lists them)."; with 1 attached the verb and pronoun turn singular.
  return "There is no FTDI device " + std::to_string(index) + ": " + count +
         (attached == 1 ? " is" : " are") + " attached, numbered from 0 ('vemrak2 devices' lists " +
         (attached == 1 ? "it" : "them") + ").";
}

std::string OpenFailureText(int index, const std::string& problem) {
  return "FTDI device " + std::to_string(index) + " was found but cannot be opened: " + problem;
}

std::string NoLoaderText(std::uint32_t attached) {
  const std::string found = attached == 1 ? "An FTDI device was found, but no loader answered "
                                            "its greeting: "
                                          : std::to_string(attached) +
                                                " FTDI devices were found, but no loader "
                                                "answered the greeting: ";
  return found + kPowerCycleAdvice;
}

std::string NoLoaderWithOpenFailureText(std::uint32_t attached, int index,
                                        const std::string& problem) {
  const std::string failure = OpenFailureText(index, problem);
  // With a single device, that device is the one that failed to open, so the preface about the
  // devices found would add nothing.
  if (attached == 1) return failure;
  return "No loader answered on the " + std::to_string(attached) + " FTDI devices found. " +
         failure;
}

std::string NotALoaderText(int index) {
  return "FTDI device " + std::to_string(index) +
         " did not answer the greeting as a loader: " + kPowerCycleAdvice +
         " 'vemrak2 devices' shows which device is the loader.";
}

std::string WrongGreetingText(int index, const GreetingReply& reply) {
  // Two upper-case hex digits per byte, separated by spaces: bytes 0x0A, 0xFF give "0A FF"; the
  // four-char buffer holds the two digits and the terminator.
  const auto hex = [](std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t byte : bytes) {
      char digits[4];
      std::snprintf(digits, sizeof digits, "%02X", byte);
      text += (text.empty() ? "" : " ") + std::string(digits);
    }
    return text;
  };
  // Only the first `received` bytes came from the device. A short reply that matches the start of
  // kGreetingReply is reported as cut rather than wrong.
  const std::span<const std::uint8_t> sent(reply.bytes.data(), reply.received);
  // The right bytes, but not all of them: the reply was cut, which says nothing of the loader.
  if (reply.received < reply.bytes.size() &&
      std::equal(sent.begin(), sent.end(), kGreetingReply.begin()))
    return "FTDI device " + std::to_string(index) + " answered only " +
           std::to_string(reply.received) + " of the " + std::to_string(reply.bytes.size()) +
           " bytes of the greeting (" + hex(sent) + ", right so far); " + SilentLoaderAdvice();
  // Otherwise the device sent something else: a short reply is listed as it came, a full one
  // beside the expected bytes.
  const std::string how = reply.received < reply.bytes.size()
                              ? "with only " + std::to_string(reply.received) + " of its " +
                                    std::to_string(reply.bytes.size()) + " bytes (" + hex(sent) +
                                    ")"
                              : "with " + hex(sent) + " instead of " + hex(kGreetingReply);
  return "FTDI device " + std::to_string(index) + " answered the greeting " + how +
         ", so it is no loader this tool knows: " + kPowerCycleAdvice;
}

std::string LoaderStoppedText(int index) {
  return "The loader on FTDI device " + std::to_string(index) +
         " no longer answers the greeting: " + kPowerCycleAdvice;
}

}  // namespace vemrak::cli
