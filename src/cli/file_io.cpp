/*
 * Reads the start of a file and replaces a file whole, over POSIX calls retried after EINTR. A
 * replacement is written to a fresh temporary beside the target, synced and closed, then renamed
 * over it. On any failure the temporary is unlinked and an rtl error is thrown.
 */
#include "cli/file_io.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

constexpr int kTemporaryNameAttempts = 100;

// Closes the descriptor when the scope ends, however it ends.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) ::close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return value_; }
  // Closes now and tells whether the system accepted all that was written.
  bool Close() {
    const int value = value_;
    value_ = -1;
    return ::close(value) == 0;
  }

 private:
  int value_;
};

int OpenRetrying(const char* path, int flags, mode_t mode = 0) {
  int descriptor = -1;
  do {
    descriptor = ::open(path, flags, mode);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    // A zero count with bytes left counts as failure, so the loop cannot spin without progress.
    if (count <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

// Creates a new file beside `path` that no one else uses; its name goes into `temporary`.
int CreateTemporary(const std::string& path, std::string& temporary) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    // E.g. "out.bmp.4242-0.tmp"; O_EXCL fails on an existing name, only EEXIST tries the next
    // number, and after 100 taken names -1 is returned.
    temporary = path + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
    const int descriptor =
        OpenRetrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0 || errno != EEXIST) return descriptor;
  }
  return -1;
}

}  // namespace

std::vector<std::uint8_t> ReadFilePrefix(const std::string& path, std::size_t limit) {
  Descriptor file(OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat status {};
  if (file.Get() < 0 || ::fstat(file.Get(), &status) != 0 || S_ISDIR(status.st_mode))
    throw rtl::EFOpenError("Cannot open file " + path);
  // A limit of 0 still opens and checks the file and returns an empty vector; a shorter file
  // returns only what it holds.
  std::vector<std::uint8_t> bytes(limit);
  std::size_t filled = 0;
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

void WriteFileReplacing(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::string temporary;
  Descriptor file(CreateTemporary(path, temporary));
  if (file.Get() < 0) throw rtl::EFCreateError("Cannot create file " + path);
  // fsync comes before Close, so the data is on disk before the rename makes it visible.
  const bool written = WriteAll(file.Get(), bytes) && ::fsync(file.Get()) == 0 && file.Close();
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    throw rtl::EWriteError("Cannot write file " + path);
  }
}

}  // namespace vemrak::cli
