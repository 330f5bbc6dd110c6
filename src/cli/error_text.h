// How the tool prints an error: as the window's error box words it, behind the place in a program
// file where it arose, compiler style, so that editors and terminals can jump to it.
#pragma once

#include <string>

#include "platform/rtl/errors.h"

namespace vemrak::cli {

// "FILE:LINE: " and, for an error in one field, "field N (NAME): ", or nothing for an error
// without a line.
std::string LocationPrefix(const rtl::ErrorLocation& location);

// The prefix, then the message as the error box shows it.
std::string ErrorText(const rtl::Exception& error);

}  // namespace vemrak::cli
