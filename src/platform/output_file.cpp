#include "platform/output_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <random>
#include <thread>
#include <vector>

#include "platform/rtl/errors.h"
#include "platform/termination.h"

namespace vemrak::platform {
namespace {

// More links than this in a row are a loop, as the kernel counts them.
constexpr int kMostLinks = 40;
// Attempts at a free name for the new file before giving up.
constexpr int kTemporaryNameTries = 16;
// How often a FIFO without a reader is tried again.
constexpr std::chrono::milliseconds kReaderWait{100};

struct Split {
  std::string folder;  // "." for a bare name
  std::string name;    // empty for "/"
  bool trailingSlash = false;
};

Split SplitPath(std::string path) {
  Split split;
  while (path.size() > 1 && path.back() == '/') {
    path.pop_back();
    split.trailingSlash = true;
  }
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    split.folder = ".";
    split.name = path;
  } else {
    split.folder = slash == 0 ? "/" : path.substr(0, slash);
    split.name = path.substr(slash + 1);
  }
  return split;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder == ".") return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string UserText(uid_t uid) {
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  const std::string number = "uid " + std::to_string(uid);
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr)
    return number;
  return std::string(found->pw_name) + " (" + number + ")";
}

int OpenFolder(int at, const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

std::string ReadLink(int folder, const std::string& name) {
  std::vector<char> buffer(4096);
  while (true) {
    const ssize_t length = ::readlinkat(folder, name.c_str(), buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<std::size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

// Whether the kernel's protected-links rule lets this user follow a link that `link` describes in
// the folder `folder`: always outside a sticky folder that everyone may write to; there only a
// link of this user's own or of the folder's owner, since anyone else's may have been planted.
bool MayFollow(const struct stat& link, const struct stat& folder) {
  const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
  return !shared || link.st_uid == ::geteuid() || link.st_uid == folder.st_uid;
}

// The mode a new file gets from the user's umask, as open(2) would give it.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

std::string TemporaryName(const std::string& name) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (std::uint64_t value = random(), i = 0; i < 12; ++i, value >>= 4)
    suffix += kDigits[value & 15];
  return "." + name + "." + suffix;
}

}  // namespace

OutputFile::OutputFile(const std::string& output) : output_(output) {
  if (output.empty()) {
    problem_ = "the output needs a name";
    return;
  }
  Follow();
  if (problem_.empty()) problem_ = PermissionProblem();
}

OutputFile::~OutputFile() {
  if (folder_ >= 0) ::close(folder_);
}

namespace {

// The text of a link that is not followed, naming it and its owner.
std::string PlantedLinkProblem(const std::string& link, uid_t owner, const std::string& folder) {
  return link + " is a symbolic link of " + UserText(owner) + " in the shared folder " + folder +
         ", where this tool follows only links of yours or of the folder's owner: remove it or "
         "choose another output name";
}

// The names a path goes through, "." and empty ones left out.
std::deque<std::string> Components(const std::string& path) {
  std::deque<std::string> names;
  std::string name;
  for (const char c : path + "/") {
    if (c != '/') {
      name += c;
      continue;
    }
    if (!name.empty() && name != ".") names.push_back(name);
    name.clear();
  }
  return names;
}

}  // namespace

int OutputFile::Walk(int from, std::string shown, const std::string& path, int& links) {
  std::deque<std::string> rest = Components(path);
  const auto startAt = [&](const std::string& text) {
    if (text.empty() || text.front() != '/') return ::fcntl(from, F_DUPFD_CLOEXEC, 0);
    shown = "/";
    return OpenFolder(AT_FDCWD, "/");
  };
  int folder = startAt(path);
  while (folder >= 0 && !rest.empty()) {
    const std::string name = rest.front();
    rest.pop_front();
    const std::string here = JoinPath(shown, name);
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      problem_ = errno == EACCES ? "no permission to enter the folder " + shown + " of " + output_
                                 : "the folder " + path + " of " + output_ + " does not exist";
      ::close(folder);
      return -1;
    }
    if (S_ISLNK(status.st_mode)) {
      // Every link on the way is judged as the kernel's protected-links rule judges it, not only
      // the last: a planted link to a folder would lead a root-owned output elsewhere too.
      struct stat folderStatus {};
      ::fstat(folder, &folderStatus);
      if (++links > kMostLinks) {
        problem_ = output_ + " is a loop of symbolic links";
      } else if (!MayFollow(status, folderStatus)) {
        problem_ = PlantedLinkProblem(here, status.st_uid, shown);
      } else {
        const std::string target = ReadLink(folder, name);
        if (target.empty()) {
          problem_ = "cannot read the symbolic link " + here;
        } else {
          const std::deque<std::string> ahead = Components(target);
          rest.insert(rest.begin(), ahead.begin(), ahead.end());
          if (target.front() == '/') {
            ::close(folder);
            shown = "/";
            folder = OpenFolder(AT_FDCWD, "/");
          }
          continue;
        }
      }
      ::close(folder);
      return -1;
    }
    if (!S_ISDIR(status.st_mode)) {
      problem_ = here + " in " + output_ + " is no folder";
      ::close(folder);
      return -1;
    }
    const int next = ::openat(folder, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(folder);
    if (next < 0) {
      problem_ = here + " in " + output_ + " changed while it was looked at";
      return -1;
    }
    folder = next;
    shown = name == ".." ? shown + "/.." : here;
  }
  if (folder < 0 && problem_.empty()) problem_ = "cannot open the folder of " + output_;
  shownFolder_ = shown;
  return folder;
}

void OutputFile::Follow() {
  const Split split = SplitPath(output_);
  folderPath_ = split.folder;
  name_ = split.name;
  int links = 0;
  char here[4096];
  const int cwd = OpenFolder(AT_FDCWD, ".");
  folder_ = Walk(cwd, ::getcwd(here, sizeof here) != nullptr ? here : ".",
                 split.folder == "." ? std::string() : split.folder, links);
  if (cwd >= 0) ::close(cwd);
  if (folder_ < 0) return;
  while (true) {
    if (name_.empty() || name_ == "." || name_ == "..") {
      kind_ = OutputKind::kFolder;
      problem_ = output_ + " is a folder: name a file in it";
      return;
    }
    struct stat status {};
    if (::fstatat(folder_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) {
        problem_ = "cannot look at " + output_ + ": " + std::strerror(errno);
        return;
      }
      kind_ = OutputKind::kNew;
      if (split.trailingSlash) problem_ = output_ + " names a folder that does not exist";
      return;
    }
    if (!S_ISLNK(status.st_mode)) {
      Classify(status);
      if (problem_.empty()) problem_ = ForeignProblem(status);
      return;
    }
    if (++links > kMostLinks) {
      problem_ = output_ + " is a loop of symbolic links";
      return;
    }
    struct stat folderStatus {};
    ::fstat(folder_, &folderStatus);
    if (!MayFollow(status, folderStatus)) {
      problem_ = PlantedLinkProblem(JoinPath(shownFolder_, name_), status.st_uid, shownFolder_);
      return;
    }
    const std::string target = ReadLink(folder_, name_);
    if (target.empty()) {
      problem_ = "cannot read the symbolic link " + JoinPath(shownFolder_, name_);
      return;
    }
    const Split next = SplitPath(target);
    const int folder =
        Walk(folder_, shownFolder_,
             next.folder == "." && target.front() != '/' ? std::string() : next.folder, links);
    if (folder < 0) return;
    ::close(folder_);
    folder_ = folder;
    folderPath_ = shownFolder_;
    name_ = next.name;
  }
}

// A FIFO, socket or device that another user put in a sticky folder everyone may write to would
// take what this tool writes: as the kernel's protected-FIFOs rule has it, only one of this
// user's or of the folder's owner is written there.
std::string OutputFile::ForeignProblem(const struct stat& status) const {
  if (kind_ != OutputKind::kStream && kind_ != OutputKind::kSocket) return {};
  struct stat folderStatus {};
  ::fstat(folder_, &folderStatus);
  const bool shared =
      (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
  if (!shared || status.st_uid == ::geteuid() || status.st_uid == folderStatus.st_uid) return {};
  return JoinPath(shownFolder_, name_) + " is a " +
         (S_ISFIFO(status.st_mode)   ? "FIFO"
          : S_ISSOCK(status.st_mode) ? "socket"
                                     : "device") +
         " of " + UserText(status.st_uid) + " in the shared folder " + shownFolder_ +
         ", which would take what this tool writes: remove it or choose another output name";
}

void OutputFile::Classify(const struct stat& status) {
  const mode_t mode = status.st_mode;
  if (S_ISREG(mode)) {
    kind_ = OutputKind::kFile;
  } else if (S_ISCHR(mode) || S_ISFIFO(mode)) {
    kind_ = OutputKind::kStream;
  } else if (S_ISSOCK(mode)) {
    kind_ = OutputKind::kSocket;
  } else if (S_ISDIR(mode)) {
    kind_ = OutputKind::kFolder;
    problem_ = output_ + " is a folder: name a file in it";
  } else if (S_ISBLK(mode)) {
    kind_ = OutputKind::kDisk;
    problem_ = output_ + " is a disk (a block device), which this tool never writes";
  } else {
    kind_ = OutputKind::kOther;
    problem_ = output_ + " is neither a file nor a device this tool can write";
  }
}

std::string OutputFile::PermissionProblem() const {
  if (folder_ < 0) return {};
  switch (kind_) {
    case OutputKind::kStream:
    case OutputKind::kSocket:
      if (::faccessat(folder_, name_.c_str(), W_OK, 0) != 0)
        return "no permission to write to " + output_;
      return {};
    case OutputKind::kNew:
    case OutputKind::kFile:
      if (::faccessat(folder_, ".", W_OK | X_OK, 0) != 0)
        return "no permission to create files in the folder " + folderPath_ + " of " + output_;
      return {};
    default:
      return {};
  }
}

void OutputFile::Write(std::span<const std::uint8_t> bytes) const {
  if (!problem_.empty())
    throw rtl::EFCreateError("Cannot create file " + output_ + ": " + problem_);
  switch (kind_) {
    case OutputKind::kStream:
      return WriteInPlace(bytes);
    case OutputKind::kSocket:
      return WriteToSocket(bytes);
    default:
      return ReplaceFile(bytes);
  }
}

void OutputFile::ReplaceFile(std::span<const std::uint8_t> bytes) const {
  std::string temporary;
  int descriptor = -1;
  for (int tries = 0; descriptor < 0 && tries < kTemporaryNameTries; ++tries) {
    temporary = TemporaryName(name_);
    descriptor = ::openat(folder_, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0 && errno != EEXIST && errno != EINTR) break;
  }
  if (descriptor < 0) throw rtl::EFCreateError("Cannot create file " + output_);
  const auto abandon = [&] {
    ::close(descriptor);
    ::unlinkat(folder_, temporary.c_str(), 0);
  };
  if (!WriteAll(descriptor, bytes) || ::fsync(descriptor) != 0) {
    abandon();
    throw rtl::EWriteError("Cannot write file " + output_);
  }
  // Mode and owner come from what stands at the name now, looked at without following a link:
  // the file that the rename below replaces, or nothing.
  struct stat replaced {};
  mode_t mode = NewFileMode();
  if (::fstatat(folder_, name_.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(replaced.st_mode)) {
      abandon();
      throw rtl::EFCreateError("Cannot create file " + output_ +
                               ": it changed into something else while it was written; nothing "
                               "was replaced");
    }
    // Permission bits only: set-user-ID and the like never pass to an output.
    mode = replaced.st_mode & 0777;
    // Only root may give a file away: for anyone else the replaced file becomes theirs.
    const bool otherOwner = replaced.st_uid != ::geteuid() || replaced.st_gid != ::getegid();
    if (otherOwner && ::geteuid() == 0 &&
        ::fchown(descriptor, replaced.st_uid, replaced.st_gid) != 0) {
      abandon();
      throw rtl::EWriteError("Cannot write file " + output_);
    }
  } else if (errno != ENOENT) {
    abandon();
    throw rtl::EFCreateError("Cannot create file " + output_);
  }
  if (::fchmod(descriptor, mode) != 0) {
    abandon();
    throw rtl::EWriteError("Cannot write file " + output_);
  }
  if (::close(descriptor) != 0 ||
      ::renameat(folder_, temporary.c_str(), folder_, name_.c_str()) != 0) {
    ::unlinkat(folder_, temporary.c_str(), 0);
    throw rtl::EWriteError("Cannot write file " + output_);
  }
}

void OutputFile::WriteInPlace(std::span<const std::uint8_t> bytes) const {
  struct stat before {};
  const bool fifo = ::fstatat(folder_, name_.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISFIFO(before.st_mode);
  int descriptor = -1;
  while (true) {
    // A FIFO opens only once a reader has it open; the wait looks for a stop request (Ctrl+C,
    // SIGTERM) meanwhile, which a blocking open would not see.
    descriptor = ::openat(folder_, name_.c_str(),
                          O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | (fifo ? O_NONBLOCK : 0));
    if (descriptor >= 0) break;
    if (errno == EINTR) continue;
    if (!fifo || errno != ENXIO) break;
    if (TerminationRequested())
      throw rtl::EWriteError("Cannot write file " + output_ +
                             ": stopped while it waited for a program to read it");
    std::this_thread::sleep_for(kReaderWait);
  }
  if (descriptor < 0) throw rtl::EFCreateError("Cannot create file " + output_);
  if (fifo) ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  // Written in place only while it is still a device or a FIFO: a regular file put at its name
  // meanwhile is not written into.
  struct stat status {};
  if (::fstat(descriptor, &status) != 0 || !(S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))) {
    ::close(descriptor);
    throw rtl::EFCreateError("Cannot create file " + output_ +
                             ": it changed into something else while it was written");
  }
  const bool written = WriteAll(descriptor, bytes);
  if (::close(descriptor) != 0 || !written) throw rtl::EWriteError("Cannot write file " + output_);
}

void OutputFile::WriteToSocket(std::span<const std::uint8_t> bytes) const {
  // The socket is reached through the folder held open, so that a folder swapped meanwhile
  // leads nowhere else; the full path serves where that name would be too long.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = "/proc/self/fd/" + std::to_string(folder_) + "/" + name_;
  if (path.size() >= sizeof address.sun_path) path = JoinPath(folderPath_, name_);
  struct stat status {};
  if (path.size() >= sizeof address.sun_path ||
      ::fstatat(folder_, name_.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 ||
      !S_ISSOCK(status.st_mode))
    throw rtl::EFCreateError("Cannot create file " + output_);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (descriptor < 0 ||
      ::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (descriptor >= 0) ::close(descriptor);
    throw rtl::EFCreateError("Cannot create file " + output_);
  }
  const bool written = WriteAll(descriptor, bytes);
  if (::close(descriptor) != 0 || !written) throw rtl::EWriteError("Cannot write file " + output_);
}

}  // namespace vemrak::platform
