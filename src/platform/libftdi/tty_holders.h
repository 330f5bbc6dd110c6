// Who has a serial port (tty) open, found the way fuser and lsof find it: the open files of
// every process under proc/, the classic lock files, and a port in exclusive mode. Best effort:
// the open files of another user's processes can be read only as root, and a process that the
// proc file system hides (hidepid) cannot be seen at all. Those that could not be read are
// listed, so that the user can be told.
//
// Everything is read below a root folder ("/" on a live machine), so that tests can work on
// fixture trees of proc/ and run/lock/.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vemrak::libftdi {

struct ProcessName {
  int pid = 0;
  std::string name;  // as proc/PID/comm gives it; empty when that cannot be read

  auto operator<=>(const ProcessName&) const = default;
};

struct TtyHolders {
  std::vector<ProcessName> processes;    // processes with the port open, by pid
  std::vector<ProcessName> lockOwners;   // owners of a live lock file; pid 0 when unreadable
  bool exclusive = false;                // an open was refused with EBUSY (TIOCEXCL)
  std::vector<ProcessName> uninspected;  // processes whose open files could not be read

  bool Held() const { return !processes.empty() || !lockOwners.empty() || exclusive; }
};

// Tries to open the device node at `path` and closes it again; gives 0 or the errno of the
// failed open.
using OpenProbe = std::function<int(const std::filesystem::path& path)>;

// The probe on a live machine: a non-blocking open that does not make the port our terminal.
int OpenTtyProbe(const std::filesystem::path& path);

class TtyHolderFinder {
 public:
  explicit TtyHolderFinder(std::filesystem::path root, OpenProbe probe = OpenTtyProbe);

  // Who holds /dev/`tty` ("ttyUSB0"). The exclusive-mode probe opens the port, so it is tried
  // only when `probeExclusive` is set and no process or lock file was found first.
  TtyHolders Find(const std::string& tty, bool probeExclusive) const;

 private:
  void ScanProcesses(const std::string& device, TtyHolders& holders) const;
  void ReadLockFiles(const std::string& tty, TtyHolders& holders) const;
  std::string ProcessNameOf(int pid) const;

  std::filesystem::path root_;
  OpenProbe probe_;
};

}  // namespace vemrak::libftdi
