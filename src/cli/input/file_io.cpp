/*
 * Reads up to a given number of bytes from the start of a file through POSIX calls. A scope guard
 * closes the descriptor on every exit path, throws included. Open and each read start again when a
 * signal interrupts them.
 */
#include "cli/input/file_io.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

// Closes the descriptor when the scope ends, however it ends.
class Descriptor {
 public:
  // Takes ownership of the descriptor. A negative value means there is nothing to close, so a
  // failed open can be wrapped too.
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  // Copying is deleted so that each descriptor is closed only once.
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return value_; }

 private:
  int value_;
};

// Only EINTR causes a retry; any other failure returns -1 and leaves errno as open set it.
int OpenRetrying(const char* path, int flags) {
  int descriptor = -1;
  do {
    descriptor = ::open(path, flags);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

}  // namespace

std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t limit) {
  Descriptor file(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  // A directory opens read-only, so S_ISDIR reports it here as an open failure rather than as a
  // read error later.
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode))
    throw rtl::EFOpenError("Cannot open file " + path);
  std::vector<std::uint8_t> bytes(limit);
  std::size_t filled = 0;
  // Short reads loop until the limit or end of file. For example, a limit of 4096 and a file of
  // 1000 bytes fills 1000, then reads 0 and shrinks the vector to 1000. A limit of 0 only opens
  // the file.
  while (filled < limit) {
    const ssize_t count = ::read(file.Get(), bytes.data() + filled, limit - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) throw rtl::EReadError("Cannot read file " + path);
    if (count == 0) break;
    filled += static_cast<std::size_t>(count);
  }
  bytes.resize(filled);
  return bytes;
}

}  // namespace vemrak::cli
