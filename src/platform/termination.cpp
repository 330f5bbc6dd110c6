/*
 * Turns SIGINT, SIGTERM and, on request, SIGHUP into a request to end. The handler records the
 * first signal in g_signal and writes a byte into the guard's pipe. The guard's watcher thread
 * reads that byte and runs the callback outside signal context. A second signal restores default
 * handling and raises it again. g_signal is never reset, so TerminationRequested and EndBySignal
 * still see the first signal after the guard is gone.
 */
#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <system_error>

namespace vemrak {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
// SIGHUP, the last of them, only for a guard that asks for it.
constexpr int kAlwaysCaught = 2;
// Written into the pipe by the destructor, so that the watcher ends without a signal.
constexpr char kStopWatching = 0;

std::atomic<int> g_signal{0};
// The pipe's write end while a guard lives, -1 otherwise; atomic because the handler reads it.
std::atomic<int> g_wakeFd{-1};
struct sigaction g_previous[3];
int g_caught = 0;

void OnSignal(int signal) {
  int expected = 0;
  if (!g_signal.compare_exchange_strong(expected, signal)) {
    // A second signal: the user insists.
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  const char byte = 1;
  const int fd = g_wakeFd.load();
  if (fd >= 0) [[maybe_unused]]
    const ssize_t ignored = ::write(fd, &byte, 1);
}

}  // namespace

void OutliveTerminal() {
  ::signal(SIGHUP, SIG_IGN);
  ::signal(SIGPIPE, SIG_IGN);
}

bool TerminationRequested() {
  return g_signal.load() != 0;
}

int TerminationSignal() {
  return g_signal.load();
}

TerminationGuard::TerminationGuard(std::function<void()> onSignal, bool hangUp)
    : onSignal_(std::move(onSignal)) {
  if (::pipe2(pipe_, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category());
  g_wakeFd.store(pipe_[1]);
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  // Catches kSignals[0] and [1], or all three with hangUp; the destructor restores the same count.
  g_caught = hangUp ? 3 : kAlwaysCaught;
  for (int i = 0; i < g_caught; ++i)
    sigaction(kSignals[i], &action, &g_previous[i]);
  watcher_ = std::thread([this] { Watch(); });
}

TerminationGuard::~TerminationGuard() {
  for (int i = 0; i < g_caught; ++i)
    sigaction(kSignals[i], &g_previous[i], nullptr);
  g_wakeFd.store(-1);
  [[maybe_unused]] const ssize_t ignored = ::write(pipe_[1], &kStopWatching, 1);
  watcher_.join();
  ::close(pipe_[0]);
  ::close(pipe_[1]);
}

void TerminationGuard::EndBySignal() {
  const int signal = g_signal.load();
  if (signal == 0) return;
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void TerminationGuard::Watch() {
  char byte = kStopWatching;
  // Retries a read cut short by a signal; end of file or another failure leaves byte at
  // kStopWatching, so no callback runs.
  while (::read(pipe_[0], &byte, 1) < 0 && errno == EINTR) {
  }
  if (byte != kStopWatching && onSignal_) onSignal_();
}

}  // namespace vemrak
