// Runs a program in a child process as a user would: its output goes to files, and what it cost
// (peak memory) comes back with its exit status. A child that runs past a generous limit is
// killed and reported as hung, so that a hang fails its test instead of stalling the suite.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtl/temp_folder.h"

namespace vemrak::testing {

using namespace std::chrono_literals;

inline constexpr std::chrono::seconds kHungChildLimit{120s};
inline constexpr std::chrono::milliseconds kChildPollInterval{5ms};
// Exit status of a child that could not start the program.
inline constexpr int kCannotExec = 127;

inline std::string ReadWholeFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct ChildOutcome {
  int status = -1;  // exit status; -1 when the child was ended by a signal
  int signal = 0;   // the signal that ended the child; 0 when it exited
  bool hung = false;
  long peakKilobytes = 0;
  std::string out;
  std::string err;
};

// Runs `arguments` (the program first). With `user`, the child takes that user's identity first,
// which lets a test run as root see what an ordinary user sees.
inline ChildOutcome RunChild(std::vector<std::string> arguments, const TempFolder& logs,
                             std::optional<uid_t> user = std::nullopt) {
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string outPath = logs.Path("out.txt");
  const std::string errPath = logs.Path("err.txt");
  // Each run starts with a state folder of its own: a simulated instrument remembers nothing
  // from another run unless the test names a state file.
  static int runs = 0;
  const std::string stateHome = logs.Path("state-" + std::to_string(++runs));
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
      ::_exit(kCannotExec);
    if (user && (::setresgid(*user, *user, *user) != 0 || ::setresuid(*user, *user, *user) != 0))
      ::_exit(kCannotExec);
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(kCannotExec);
  }
  ChildOutcome outcome;
  if (child < 0) return outcome;
  int wait = 0;
  rusage usage{};
  const auto deadline = std::chrono::steady_clock::now() + kHungChildLimit;
  while (::wait4(child, &wait, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.hung = true;
      ::kill(child, SIGKILL);
      ::wait4(child, &wait, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(kChildPollInterval);
  }
  outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  outcome.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
  outcome.peakKilobytes = usage.ru_maxrss;
  outcome.out = ReadWholeFile(outPath);
  outcome.err = ReadWholeFile(errPath);
  return outcome;
}

// Runs `arguments` with standard output and standard error on a terminal `columns` wide, as a
// person at a terminal sees them: both streams in the one text the terminal shows (in `out`),
// with its line ends as "\n".
inline ChildOutcome RunOnTerminal(std::vector<std::string> arguments, const TempFolder& logs,
                                  unsigned short columns) {
  ChildOutcome outcome;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return outcome;
  const std::string slave = ::ptsname(master);
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ::ioctl(master, TIOCSWINSZ, &size);
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string stateHome = logs.Path("terminal-state");
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int terminal = ::open(slave.c_str(), O_RDWR);
    if (terminal < 0 || ::dup2(terminal, STDOUT_FILENO) < 0 || ::dup2(terminal, STDERR_FILENO) < 0)
      ::_exit(kCannotExec);
    ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
    ::execv(argv[0], argv.data());
    ::_exit(kCannotExec);
  }
  ::fcntl(master, F_SETFL, O_NONBLOCK);
  std::string shown;
  const auto drain = [&] {
    char buffer[4096];
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;)
      shown.append(buffer, static_cast<std::size_t>(got));
  };
  int wait = 0;
  const auto deadline = std::chrono::steady_clock::now() + kHungChildLimit;
  while (::waitpid(child, &wait, WNOHANG) == 0) {
    drain();
    if (std::chrono::steady_clock::now() > deadline) {
      outcome.hung = true;
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait, 0);
      break;
    }
    std::this_thread::sleep_for(kChildPollInterval);
  }
  drain();
  ::close(master);
  for (std::size_t at; (at = shown.find("\r\n")) != std::string::npos;)
    shown.erase(at, 1);
  outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  outcome.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
  outcome.out = shown;
  return outcome;
}

// A program started in a process group of its own, as a shell starts a command, for a test to
// stop, kill or cut off while it runs. Its standard error goes to a file; its standard output to
// a file too, or with `outputToPipe` to a pipe the test reads and may close.
class RunningChild {
 public:
  RunningChild(std::vector<std::string> arguments, const TempFolder& logs,
               bool outputToPipe = false)
      : errPath_(logs.Path("running-err.txt")), outPath_(logs.Path("running-out.txt")) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
      argv.push_back(argument.data());
    argv.push_back(nullptr);
    int pipe[2] = {-1, -1};
    if (outputToPipe && ::pipe(pipe) != 0) return;
    const std::string stateHome = logs.Path("running-state");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const int out =
          outputToPipe ? pipe[1] : ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
      if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0)
        ::_exit(kCannotExec);
      if (outputToPipe) ::close(pipe[0]);
      ::setenv("XDG_STATE_HOME", stateHome.c_str(), 1);
      ::execv(argv[0], argv.data());
      ::_exit(kCannotExec);
    }
    // Its own group at once, so that a signal to the group cannot come before it exists.
    if (pid_ > 0) ::setpgid(pid_, pid_);
    if (outputToPipe) {
      ::close(pipe[1]);
      out_ = pipe[0];
    }
  }
  ~RunningChild() {
    CloseOutput();
    if (pid_ > 0 && !waited_) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  pid_t Pid() const { return pid_; }

  // To the program alone, or to its whole group, as a terminal sends Ctrl+C or its hang-up.
  void Signal(int signal, bool toGroup = false) const {
    if (pid_ > 0) ::kill(toGroup ? -pid_ : pid_, signal);
  }

  // The next line of its piped output, without its newline; empty at its end.
  std::string ReadLine() {
    std::string line;
    char c = 0;
    while (out_ >= 0 && ::read(out_, &c, 1) == 1 && c != '\n')
      line += c;
    return line;
  }

  // What is left of its piped output, up to its end.
  std::string ReadRest() {
    std::string rest;
    char buffer[4096];
    for (ssize_t got; out_ >= 0 && (got = ::read(out_, buffer, sizeof buffer)) > 0;)
      rest.append(buffer, static_cast<std::size_t>(got));
    return rest;
  }

  // Closes the reading end of its piped output, as `| head` does when it has read enough.
  void CloseOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
  }

  ChildOutcome Wait() {
    ChildOutcome outcome;
    int wait = 0;
    const auto deadline = std::chrono::steady_clock::now() + kHungChildLimit;
    while (pid_ > 0 && ::waitpid(pid_, &wait, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        outcome.hung = true;
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, &wait, 0);
        break;
      }
      std::this_thread::sleep_for(kChildPollInterval);
    }
    waited_ = true;
    outcome.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    outcome.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
    outcome.out = ReadWholeFile(outPath_);
    outcome.err = ReadWholeFile(errPath_);
    return outcome;
  }

 private:
  std::string errPath_;
  std::string outPath_;
  pid_t pid_ = -1;
  int out_ = -1;
  bool waited_ = false;
};

}  // namespace vemrak::testing
