/*
 * Finds who holds a tty, in three steps. It scans proc/ for processes whose open files link to the
 * device, then reads live lock files. Only when asked, and only if nothing was found, it probes
 * for exclusive mode by opening the port. Every read goes through error codes, so one unreadable
 * folder or file still leaves a partial answer.
 */
#include "platform/libftdi/tty_holders.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>
#include <utility>

namespace vemrak::libftdi {
namespace {

namespace fs = std::filesystem;

// The folders where serial programs leave "LCK..ttyUSB0" holding their pid.
constexpr const char* kLockFolders[] = {"run/lock", "var/lock"};

std::optional<int> ParsePid(std::string_view text) {
  // " 1234\n" gives 1234; "0", "-5" and "12ab" give nothing.
  const auto first = text.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  int pid = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), pid);
  if (error != std::errc() || pid <= 0) return std::nullopt;
  if (text.substr(std::size_t(end - text.data())).find_first_not_of(" \t\n") != std::string::npos)
    return std::nullopt;
  return pid;
}

std::string FirstLine(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  // A file that is missing or unreadable gives an empty line.
  std::getline(in, line);
  return line;
}

// Whether any entry of the folder `fd` links to `device`.
bool LinksTo(const fs::path& fd, const std::string& device, std::error_code& error) {
  for (fs::directory_iterator entry(fd, error), end; !error && entry != end;
       entry.increment(error)) {
    std::error_code linkError;
    // Targets are compared with the live "/dev/..." path, not one under root_; an unreadable link
    // simply does not match.
    if (fs::read_symlink(entry->path(), linkError) == device) return true;
  }
  return false;
}

void AddOnce(std::vector<ProcessName>& list, ProcessName process) {
  // A duplicate must match in both pid and name.
  if (std::find(list.begin(), list.end(), process) == list.end())
    list.push_back(std::move(process));
}

}  // namespace

int OpenTtyProbe(const fs::path& path) {
  // O_NONBLOCK keeps a tty open from waiting for the modem lines.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  // errno is taken before close can change it.
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

TtyHolderFinder::TtyHolderFinder(fs::path root, OpenProbe probe)
    : root_(std::move(root)), probe_(std::move(probe)) {}

TtyHolders TtyHolderFinder::Find(const std::string& tty, bool probeExclusive) const {
  TtyHolders holders;
  ScanProcesses("/dev/" + tty, holders);
  ReadLockFiles(tty, holders);
  // Only EBUSY counts; any other error, such as no permission, leaves exclusive false.
  if (probeExclusive && !holders.Held()) holders.exclusive = probe_(root_ / "dev" / tty) == EBUSY;
  return holders;
}

void TtyHolderFinder::ScanProcesses(const std::string& device, TtyHolders& holders) const {
  std::error_code error;
  for (fs::directory_iterator entry(root_ / "proc", error), end; !error && entry != end;
       entry.increment(error)) {
    // Entries that are not a positive pid, such as "self", are skipped.
    const std::optional<int> pid = ParsePid(entry->path().filename().string());
    if (!pid) continue;
    std::error_code fdError;
    const bool holds = LinksTo(entry->path() / "fd", device, fdError);
    if (holds) {
      holders.processes.push_back({*pid, ProcessNameOf(*pid)});
    } else if (fdError && fdError != std::errc::no_such_file_or_directory) {
      // Another user's process (without root), or a folder we may not list; one that ended
      // while we looked is simply gone.
      holders.uninspected.push_back({*pid, ProcessNameOf(*pid)});
    }
  }
  // Sorted by pid, then name, so the same holders always come out in the same order.
  std::sort(holders.processes.begin(), holders.processes.end());
  std::sort(holders.uninspected.begin(), holders.uninspected.end());
}

void TtyHolderFinder::ReadLockFiles(const std::string& tty, TtyHolders& holders) const {
  for (const char* folder : kLockFolders) {
    const fs::path lock = root_ / folder / ("LCK.." + tty);
    std::error_code error;
    if (!fs::is_regular_file(lock, error)) continue;
    const std::optional<int> pid = ParsePid(FirstLine(lock));
    // A lock whose owner has ended is stale and holds nothing; one we cannot read counts.
    if (pid && !fs::exists(root_ / "proc" / std::to_string(*pid), error)) continue;
    // An unreadable pid gives pid 0 with no name; AddOnce keeps one entry when both folders hold
    // the same lock.
    AddOnce(holders.lockOwners, pid ? ProcessName{*pid, ProcessNameOf(*pid)} : ProcessName{});
  }
}

std::string TtyHolderFinder::ProcessNameOf(int pid) const {
  return FirstLine(root_ / "proc" / std::to_string(pid) / "comm");
}

}  // namespace vemrak::libftdi
