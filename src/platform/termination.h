// SIGINT and SIGTERM (and with a window, SIGHUP), caught while a TerminationGuard lives: instead of
// ending the program on the spot, the signal asks it to end, so that it can give back what it holds
// (the FTDI chips it took from the kernel's serial driver). A second signal ends the program at
// once.
#pragma once

#include <functional>
#include <thread>

namespace vemrak {

// Whether SIGINT or SIGTERM arrived while a guard was installed.
bool TerminationRequested();
// The signal that asked the program to end; 0 when none did.
int TerminationSignal();

// A closed terminal (SIGHUP) or a reader of the output that went away (SIGPIPE) no longer ends
// the program: it finishes what it does, its output to them lost, so that an instrument is never
// left half written because a window or a pipe closed.
void OutliveTerminal();

// At most one guard lives at a time: the program's main() holds it.
class TerminationGuard {
 public:
  // `onSignal` runs on a thread of its own when the first signal arrives (a window uses it to
  // leave its event loop); it may be empty. With `hangUp`, a closed terminal (SIGHUP) asks the
  // program to end too: a window that loses its terminal closes as its close box would.
  explicit TerminationGuard(std::function<void()> onSignal = {}, bool hangUp = false);
  // Restores the signals' earlier handling.
  ~TerminationGuard();
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;

  // After the program has cleaned up: ends it by the signal that asked it to end, so that its
  // parent (a shell loop, a service manager) sees how it ended. Returns when none arrived.
  static void EndBySignal();

 private:
  void Watch();

  std::function<void()> onSignal_;
  int pipe_[2] = {-1, -1};
  std::thread watcher_;
};

}  // namespace vemrak
