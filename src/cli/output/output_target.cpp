#include "cli/output/output_target.h"

#include <QFile>
#include <QSaveFile>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "cli/command.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

namespace fs = std::filesystem;

// More links than this in a row are a loop, as the kernel counts them.
constexpr int kMostLinks = 40;

enum class Kind { kNew, kFile, kStream, kSocket, kFolder, kDisk, kOther };

// What stands at an output name, with its links followed to the last target.
struct Target {
  std::string path;  // the last target
  Kind kind = Kind::kNew;
  struct stat status {};
  std::string problem;  // why the name cannot be followed; empty when it can
};

Target Resolve(const std::string& output) {
  Target target;
  fs::path path = output;
  std::error_code error;
  for (int links = 0; fs::is_symlink(fs::symlink_status(path, error)); ++links) {
    if (links == kMostLinks) {
      target.problem = output + " is a loop of symbolic links";
      return target;
    }
    const fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  target.path = path.string();
  if (::stat(target.path.c_str(), &target.status) != 0) return target;
  const mode_t mode = target.status.st_mode;
  if (S_ISREG(mode))
    target.kind = Kind::kFile;
  else if (S_ISCHR(mode) || S_ISFIFO(mode))
    target.kind = Kind::kStream;
  else if (S_ISSOCK(mode))
    target.kind = Kind::kSocket;
  else if (S_ISDIR(mode))
    target.kind = Kind::kFolder;
  else if (S_ISBLK(mode))
    target.kind = Kind::kDisk;
  else
    target.kind = Kind::kOther;
  return target;
}

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

// The mode a new file gets from the user's umask, as open(2) would give it.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
  std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
  std::cout.flush();
  if (!std::cout) throw rtl::EWriteError("Cannot write to standard output");
}

bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(count));
  }
  return true;
}

// A new file beside the target replaces it when everything is in; it takes over the old file's
// mode and owner, so that a replaced output keeps who may read it.
void ReplaceFile(const Target& target, const std::string& output,
                 std::span<const std::uint8_t> bytes) {
  QSaveFile file(QFile::decodeName(QByteArray::fromStdString(target.path)));
  if (!file.open(QIODevice::WriteOnly)) throw rtl::EFCreateError("Cannot create file " + output);
  const bool existed = target.kind == Kind::kFile;
  const mode_t mode = existed ? target.status.st_mode & 07777 : NewFileMode();
  bool ok = ::fchmod(file.handle(), mode) == 0;
  // Only root may give a file away: for anyone else the replaced file becomes theirs.
  const bool otherOwner =
      target.status.st_uid != ::geteuid() || target.status.st_gid != ::getegid();
  if (existed && otherOwner && ::geteuid() == 0)
    ok = ::fchown(file.handle(), target.status.st_uid, target.status.st_gid) == 0 && ok;
  ok = ok && file.write(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qint64>(bytes.size())) == static_cast<qint64>(bytes.size());
  if (!ok) file.cancelWriting();
  if (!file.commit()) throw rtl::EWriteError("Cannot write file " + output);
}

void WriteInPlace(const Target& target, const std::string& output,
                  std::span<const std::uint8_t> bytes) {
  int descriptor = -1;
  do {
    descriptor = ::open(target.path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) throw rtl::EFCreateError("Cannot create file " + output);
  const bool written = WriteAll(descriptor, bytes);
  if (::close(descriptor) != 0 || !written) throw rtl::EWriteError("Cannot write file " + output);
}

void WriteToSocket(const Target& target, const std::string& output,
                   std::span<const std::uint8_t> bytes) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (target.path.size() >= sizeof address.sun_path)
    throw rtl::EFCreateError("Cannot create file " + output);
  std::memcpy(address.sun_path, target.path.c_str(), target.path.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0 ||
      ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (descriptor >= 0) ::close(descriptor);
    throw rtl::EFCreateError("Cannot create file " + output);
  }
  const bool written = WriteAll(descriptor, bytes);
  if (::close(descriptor) != 0 || !written) throw rtl::EWriteError("Cannot write file " + output);
}

// Why `target`, what stands at `output`, cannot take an output; empty when it can.
std::string ProblemOf(const Target& target, const std::string& output) {
  if (!target.problem.empty()) return target.problem;
  switch (target.kind) {
    case Kind::kFolder:
      return output + " is a folder: name a file in it";
    case Kind::kDisk:
      return output + " is a disk (a block device), which this tool never writes";
    case Kind::kOther:
      return output + " is neither a file nor a device this tool can write";
    case Kind::kStream:
    case Kind::kSocket:
      if (::access(target.path.c_str(), W_OK) != 0) return "no permission to write to " + output;
      return {};
    case Kind::kNew:
    case Kind::kFile: {
      const std::string folder = FolderOf(target.path);
      struct stat status {};
      if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
        return "the folder " + folder + " of " + output + " does not exist";
      if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return "no permission to create files in the folder " + folder + " of " + output;
      return {};
    }
  }
  return {};
}

}  // namespace

bool IsStandardOutput(const std::string& output) {
  return output == kStandardOutputName;
}

void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs) {
  if (IsStandardOutput(output)) return;
  for (const std::string& input : inputs) {
    std::error_code error;
    if (!fs::equivalent(output, input, error)) continue;
    throw CommandFailure("The output " + output + " is the input file " + input +
                         ", which would be overwritten: choose another output name. Nothing was "
                         "written.");
  }
}

std::string OutputProblem(const std::string& output) {
  if (IsStandardOutput(output)) return {};
  if (output.empty()) return "the output needs a name";
  return ProblemOf(Resolve(output), output);
}

void RefuseOutputOverInputOnTheLine(const std::string& option, const std::string& output,
                                    const std::vector<std::string>& inputs) {
  if (output.empty()) return;
  try {
    RefuseOutputOverInput(output, inputs);
  } catch (const CommandFailure& failure) {
    throw CLI::ValidationError(option, failure.what());
  }
}

CLI::Validator WritableOutput() {
  return CLI::Validator([](std::string& output) { return OutputProblem(output); }, "FILE");
}

void WriteOutput(const std::string& output, std::span<const std::uint8_t> bytes) {
  if (IsStandardOutput(output)) return WriteStandardOutput(bytes);
  const Target target = Resolve(output);
  if (const std::string problem = ProblemOf(target, output); !problem.empty())
    throw rtl::EFCreateError("Cannot create file " + output + ": " + problem);
  switch (target.kind) {
    case Kind::kStream:
      return WriteInPlace(target, output, bytes);
    case Kind::kSocket:
      return WriteToSocket(target, output, bytes);
    default:
      return ReplaceFile(target, output, bytes);
  }
}

}  // namespace vemrak::cli
