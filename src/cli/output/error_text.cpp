/*
 * Words a command's failure as one line on standard error. The line is a file and column prefix
 * plus the error box's wording, or an interruption notice when a termination signal was requested.
 * PrintFailure chooses between the two.
 */
#include "cli/output/error_text.h"

#include <unistd.h>

#include <csignal>
#include <iostream>
#include <string_view>

#include "cli/command.h"
#include "cli/output/terminal_text.h"
#include "platform/rtl/application.h"
#include "platform/termination.h"

namespace vemrak::cli {

std::string LocationPrefix(const rtl::ErrorLocation& location) {
  // A line of zero or less means the error has no place in a file, so there is no prefix.
  if (location.line <= 0) return {};
  std::string prefix = location.file + ":" + std::to_string(location.line) + ": ";
  // Field indexes start at 0, so field 2 named M prints as "column 3 (M): ".
  if (location.field >= 0)
    // Columns are counted as people count them: the row's label (or point number) is column 1.
    prefix += "column " + std::to_string(location.field + 1) + " (" + location.fieldName + "): ";
  return prefix;
}

std::string ErrorText(const rtl::Exception& error) {
  return LocationPrefix(error.Location()) + rtl::ErrorBoxText(error.Message());
}

// Any signal other than SIGINT is worded as SIGTERM.
std::string StopCause(int signal) {
  return signal == SIGINT ? "by the user (Ctrl+C)" : "(SIGTERM)";
}

std::string InterruptionAftermath(const std::string& command) {
  struct Aftermath {
    std::string_view command;
    std::string_view text;
  };
  // Only the commands that change the instrument may leave something half done.
  constexpr Aftermath kAftermaths[] = {
      {"load", "the instrument may now hold a partly written image: load the files again"},
      {"erase", "the memory may be partly erased: erase it again"},
  };
  // Only an exact command name matches, so "image build" and any other command give no aftermath.
  for (const Aftermath& aftermath : kAftermaths)
    if (aftermath.command == command) return std::string(aftermath.text);
  return {};
}

std::string InterruptedText(const std::string& command, int signal) {
  const std::string text =
      "vemrak2 " + command + " was interrupted " + StopCause(signal) + " before it finished";
  const std::string aftermath = InterruptionAftermath(command);
  // For "erase" this reads "...before it finished; the memory may be partly erased: erase it
  // again."
  return aftermath.empty() ? text + "." : text + "; " + aftermath + ".";
}

void PrintFailure(const std::exception& error, const std::string& command) {
  // Standard output is flushed first, so its lines come before the error line.
  std::cout << std::flush;
  // A CommandStopped error prints its own text even after a signal; every other error is replaced
  // by the interruption notice.
  if (TerminationRequested() && dynamic_cast<const CommandStopped*>(&error) == nullptr) {
    std::cerr << ForTerminal(InterruptedText(command, TerminationSignal()), STDERR_FILENO) << "\n";
    return;
  }
  // Only rtl::Exception carries a place in a file; any other exception is printed from what().
  const auto* located = dynamic_cast<const rtl::Exception*>(&error);
  std::cerr << ForTerminal(
                   located != nullptr ? ErrorText(*located) : rtl::ErrorBoxText(error.what()),
                   STDERR_FILENO)
            << "\n";
}

}  // namespace vemrak::cli
