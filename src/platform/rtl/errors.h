// The error objects of the run-time library. Each carries the message that the standard error
// box shows; the classes let callers and tests tell the kinds apart.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace rtl {

// Where in a text file an error arose, as far as the layers it passed through know it.
struct ErrorLocation {
  std::string file;       // empty when unknown
  std::int64_t line = 0;  // counted from 1; 0 when unknown
  int field = -1;         // counted from 0; -1 when the error concerns no one field
  std::string fieldName;  // what the field holds, e.g. "M"
};

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }

  // The location travels with the error and leaves its message as it is. Each layer adds what it
  // knows; a part that an inner layer set stays.
  const ErrorLocation& Location() const { return location_; }
  void LocateFile(const std::string& file) {
    if (location_.file.empty()) location_.file = file;
  }
  void LocateLine(std::int64_t line) {
    if (location_.line == 0) location_.line = line;
  }
  void LocateField(int field, const std::string& name) {
    if (location_.field >= 0) return;
    location_.field = field;
    location_.fieldName = name;
  }

 private:
  ErrorLocation location_;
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
