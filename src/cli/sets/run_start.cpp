#include "cli/sets/run_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "cli/command.h"
#include "cli/device/instrument_child.h"

extern char** environ;

namespace vemrak::cli {
namespace {

// Descriptors of the set's pipes start here, clear of those a run is given.
constexpr int kFirstPipeDescriptor = 10;

// This run's environment, with the token of the run's handover in place of any other.
std::vector<std::string> Environment(const std::string& token) {
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    if (text.substr(0, text.find('=')) != kRunVariable) environment.push_back(text);
  }
  environment.push_back(std::string(kRunVariable) + "=" + token);
  return environment;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts)
    pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A pipe whose ends lie at kFirstPipeDescriptor or above, closed on exec; closes what it holds.
class Pipe {
 public:
  Pipe() {
    int ends[2];
    if (::pipe(ends) != 0) return;
    read_ = Lifted(ends[0]);
    write_ = Lifted(ends[1]);
  }
  ~Pipe() {
    CloseRead();
    CloseWrite();
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool Open() const { return read_ >= 0 && write_ >= 0; }
  int Read() const { return read_; }
  int Write() const { return write_; }
  int TakeRead() { return std::exchange(read_, -1); }
  void CloseRead() {
    if (read_ >= 0) ::close(std::exchange(read_, -1));
  }
  void CloseWrite() {
    if (write_ >= 0) ::close(std::exchange(write_, -1));
  }

 private:
  static int Lifted(int descriptor) {
    const int lifted = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kFirstPipeDescriptor);
    ::close(descriptor);
    return lifted;
  }

  int read_ = -1;
  int write_ = -1;
};

// The file actions and attributes of a spawn, each step checked.
class SpawnSetup {
 public:
  SpawnSetup() {
    actionsMade_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attributesMade_ = ::posix_spawnattr_init(&attributes_) == 0;
    ok_ = actionsMade_ && attributesMade_;
  }
  ~SpawnSetup() {
    if (actionsMade_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attributesMade_) ::posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  void Open(int descriptor, const std::string& path, int flags) {
    Check(::posix_spawn_file_actions_addopen(&actions_, descriptor, path.c_str(), flags, 0600));
  }
  void Dup(int from, int to) { Check(::posix_spawn_file_actions_adddup2(&actions_, from, to)); }
  // A process group of its own: Ctrl+C at the terminal reaches the set's run alone, which passes
  // it on once, and a closed terminal's SIGHUP does not reach the runs.
  void OwnGroup() {
    Check(::posix_spawnattr_setpgroup(&attributes_, 0));
    Check(::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETPGROUP));
  }
  // 0, or the error that kept the run from starting.
  int Spawn(pid_t& pid, std::vector<std::string>& line, std::vector<std::string>& environment) {
    if (!ok_) return error_ != 0 ? error_ : ENOMEM;
    std::vector<char*> argv = Pointers(line);
    std::vector<char*> envp = Pointers(environment);
    return ::posix_spawn(&pid, "/proc/self/exe", &actions_, &attributes_, argv.data(), envp.data());
  }

 private:
  void Check(int result) {
    if (result != 0 && ok_) {
      ok_ = false;
      error_ = result;
    }
  }

  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attributes_{};
  bool actionsMade_ = false;
  bool attributesMade_ = false;
  bool ok_ = false;
  int error_ = 0;
};

}  // namespace

RunProcess StartRun(const Instrument& instrument, const std::string& folder, std::size_t number,
                    bool recorded, const std::string& besideReport) {
  const auto failure = [&](int error) {
    return CommandFailure("Cannot start the run for instrument " + instrument.serial + ": " +
                          std::strerror(error));
  };
  RunProcess run;
  const std::string base = folder + "/" + std::to_string(number);
  run.out = base + ".out";
  run.err = base + ".err";
  if (recorded) run.report = base + ".json";
  Pipe progress;
  if (!progress.Open()) throw failure(errno);
  Pipe handover;
  if (!handover.Open()) throw failure(errno);
  const std::string token = NewRunToken();
  const std::string text =
      HandoverText(token, {instrument.device, run.report, recorded ? besideReport : std::string(),
                           static_cast<long>(::getpid()), -1});
  // A pipe's buffer takes these few lines whole, before the run starts to read them.
  if (::write(handover.Write(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw failure(errno);
  handover.CloseWrite();
  SpawnSetup setup;
  setup.Open(STDIN_FILENO, "/dev/null", O_RDONLY);
  setup.Open(STDOUT_FILENO, run.out, O_WRONLY | O_CREAT | O_TRUNC);
  setup.Open(STDERR_FILENO, run.err, O_WRONLY | O_CREAT | O_TRUNC);
  setup.Dup(progress.Write(), kProgressDescriptor);
  setup.Dup(handover.Read(), kHandoverDescriptor);
  setup.OwnGroup();
  std::vector<std::string> line = CommandLine();
  std::vector<std::string> environment = Environment(token);
  if (const int error = setup.Spawn(run.pid, line, environment); error != 0) throw failure(error);
  run.progress = progress.TakeRead();
  return run;
}

}  // namespace vemrak::cli
