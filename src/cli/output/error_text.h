// How the tool prints an error: as the window's error box words it, behind the place in a program
// file where it arose, compiler style, so that editors and terminals can jump to it.
#pragma once

#include <exception>
#include <string>

#include "platform/rtl/errors.h"

namespace vemrak::cli {

// "FILE:LINE: " and, for an error in one field, "column N (NAME): " (the label is column 1), or
// nothing for an error without a line.
std::string LocationPrefix(const rtl::ErrorLocation& location);

// The prefix, then the message as the error box shows it.
std::string ErrorText(const rtl::Exception& error);

// What a command that SIGINT or SIGTERM (`signal`) interrupted says in place of the failure the
// interruption caused, with what it may have left half done: "vemrak2 load was interrupted by
// the user (Ctrl+C) before it finished; ...".
std::string InterruptedText(const std::string& command, int signal);

// How SIGINT or SIGTERM came: "by the user (Ctrl+C)", "(SIGTERM)".
std::string StopCause(int signal);

// What an interrupted `command` may have left half done, and what to do ("the instrument may now
// hold a partly written image: load the files again"); empty for a command that changes nothing.
std::string InterruptionAftermath(const std::string& command);

// Prints a command's failure as one line on standard error, after what standard output holds so
// far, so that a log of both streams keeps their order. A command that a signal interrupted says
// so instead (`command` names it).
void PrintFailure(const std::exception& error, const std::string& command);

}  // namespace vemrak::cli
