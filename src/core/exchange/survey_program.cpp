/*
 * Builds a conversion error located at the file and line it concerns and throws it, so callers
 * need no return path after a failure.
 */
#include "core/exchange/survey_program.h"

#include "platform/rtl/errors.h"

namespace vemrak::exchange {

void FailAt(const std::string& file, std::int64_t line, const std::string& message) {
  rtl::EConvertError error(message);
  error.LocateFile(file);
  error.LocateLine(line);
  throw error;
}

}  // namespace vemrak::exchange
