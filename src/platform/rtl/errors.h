// The error objects of the run-time library. Each carries the message that the standard error
// box shows; the classes let callers and tests tell the kinds apart.
#pragma once

#include <stdexcept>
#include <string>

namespace rtl {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

// A text that is not a valid number, or a date value that is no valid date.
class EConvertError : public Exception {
  using Exception::Exception;
};

// An index outside a string list: "List index out of bounds (%d)".
class EStringListError : public Exception {
  using Exception::Exception;
};

// A file that cannot be opened for reading: "Cannot open file %s".
class EFOpenError : public Exception {
  using Exception::Exception;
};

// A file whose bytes cannot be read, or that changed between two readings of it.
class EReadError : public Exception {
  using Exception::Exception;
};

// A file that cannot be created: "Cannot create file %s".
class EFCreateError : public Exception {
  using Exception::Exception;
};

// A file whose bytes cannot be written or put in place.
class EWriteError : public Exception {
  using Exception::Exception;
};

// Integer division by zero: "Division by zero".
class EDivByZero : public Exception {
 public:
  EDivByZero() : Exception("Division by zero") {}
};

// A memory image that does not fit the instrument or the page commands.
class EImageLimit : public Exception {
  using Exception::Exception;
};

}  // namespace rtl
