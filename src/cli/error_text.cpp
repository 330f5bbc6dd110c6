/*
 * Formats an rtl exception for the terminal.
 */
#include "cli/error_text.h"

#include "platform/rtl/application.h"

namespace vemrak::cli {

std::string LocationPrefix(const rtl::ErrorLocation& location) {
  if (location.line <= 0) return {};
  std::string prefix = location.file + ":" + std::to_string(location.line) + ": ";
  if (location.field >= 0)
    prefix += "field " + std::to_string(location.field) + " (" + location.fieldName + "): ";
  return prefix;
}

std::string ErrorText(const rtl::Exception& error) {
  return LocationPrefix(error.Location()) + rtl::ErrorBoxText(error.Message());
}

}  // namespace vemrak::cli
