/*
 * Formats text for the user: error messages get a closing full stop, and a program path becomes a
 * short title.
 */
#include "platform/rtl/application.h"

namespace rtl {

std::string ErrorBoxText(const std::string& message) {
  // The byte is read unsigned, so UTF-8 endings get a full stop, while endings at or below '.',
  // such as ')' or '!', stay as they are.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string ApplicationTitle(const std::string& programPath) {
  const std::size_t slash = programPath.find_last_of("/\\");
  std::string title = slash == std::string::npos ? programPath : programPath.substr(slash + 1);
  // For example, "C:\Tools\VEMRAK2.exe" becomes "Vemrak2".
  title = title.substr(0, title.find('.'));
  for (std::size_t i = 1; i < title.size(); ++i) {
    const char c = title[i];
    if (c >= 'A' && c <= 'Z') title[i] = static_cast<char>(c - 'A' + 'a');
  }
  return title;
}

}  // namespace rtl
