/*
 * Turns a logged request into one line: its command name, then the fields that command carries,
 * the key as hex bytes, and a mark when the loader ignored it.
 */
#include "sim/command_text.h"

#include <cstdio>

namespace vemrak::sim {
namespace {

const char* CommandName(std::uint8_t code) {
  switch (code) {
    case kGreetingCode:
      return "greeting";
    case kOpenSessionCode:
      return "open-session";
    case kCloseSessionCode:
      return "close-session";
    case kGetVersionCode:
      return "get-version";
    case kGetSerialNumberCode:
      return "get-serial-number";
    case kReadScreenCode:
      return "read-screen";
    case kGetPageSizeCode:
      return "get-page-size";
    case kEraseMemoryCode:
      return "erase-memory";
    case kReadPagesCode:
      return "read-pages";
    case kWritePagesCode:
      return "write-pages";
    case kResetCommCode:
      return "reset-comm";
    default:
      return "unknown";
  }
}

// Prints the low byte first, so 0x4D3C2B1A becomes "1A2B3C4D"; nine chars hold eight digits and
// the terminating zero.
std::string KeyText(SessionKey key) {
  char text[9];
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X", key & 0xFFu, key >> 8 & 0xFFu,
                key >> 16 & 0xFFu, key >> 24 & 0xFFu);
  return text;
}

}  // namespace

std::string FormatCommand(const ReceivedCommand& command) {
  std::string line = CommandName(command.code);
  // A greeting prints only its name; an unknown code still gets a key and, if not accepted, the
  // ignored mark.
  if (command.code == kGreetingCode) return line;
  if (command.code == kOpenSessionCode) line += " mode=" + std::to_string(command.mode);
  line += " key=" + KeyText(command.key);
  // Only page transfers print their range.
  if (command.code == kReadPagesCode || command.code == kWritePagesCode) {
    line += " start=" + std::to_string(command.start) + " count=" + std::to_string(command.count);
  }
  if (!command.accepted) line += " ignored";
  return line;
}

}  // namespace vemrak::sim
