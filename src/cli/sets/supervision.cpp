/*
 * Watches a set's running instrument processes until each started one has ended and been reported.
 * Each round of Supervise polls the open progress pipes for up to kPollInterval and reads whatever
 * arrived. It then passes a pending stop request on to the runs, reaps any exited process without
 * blocking, and calls onEnd for each run that has both exited and had its pipe closed. RunState
 * holds the state these steps share: the pipe descriptor becomes -1 at end of file, Reap fills
 * exited, status and signal, and told keeps onEnd to one call per run.
 */
#include "cli/sets/supervision.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/termination.h"

namespace vemrak::cli {
namespace {

using namespace std::chrono_literals;

// How long the wait sleeps when no run says anything.
constexpr std::chrono::milliseconds kPollInterval{100ms};

// Reads at most one buffer per call. An interrupted or not-yet-ready read leaves the pipe open for
// the next round. End of file or any other error closes it and sets -1, which stops Supervise
// watching it and lets the run count as ended.
void ReadProgress(std::size_t i, RunState& run, InstrumentsDisplay& display) {
  char buffer[4096];
  const ssize_t got = ::read(run.process.progress, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    ::close(run.process.progress);
    run.process.progress = -1;
    return;
  }
  // Only lines that Take hands back are parsed; a line that carries no seconds leaves the last
  // known value in place.
  for (const std::string& line : run.lines.Take(buffer, static_cast<std::size_t>(got))) {
    const ProgressNews news = ParseProgressLine(line);
    if (news.bar) display.Update(i, *news.bar);
    if (news.seconds) run.seconds = news.seconds;
  }
}

// WNOHANG keeps the loop from blocking, so nothing is recorded unless waitpid reports exactly this
// pid as finished.
void Reap(RunState& run, const Clock& clock) {
  int wait = 0;
  if (::waitpid(run.process.pid, &wait, WNOHANG) != run.process.pid) return;
  run.exited = true;
  run.ended = clock.Now();
  run.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
  run.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
}

}  // namespace

// Runs that never started (pid -1) and runs already reaped get no signal.
void StopRuns(std::vector<RunState>& runs, int signal) {
  for (RunState& run : runs)
    if (run.Started() && !run.exited) ::kill(run.process.pid, signal);
}

void Supervise(std::vector<RunState>& runs, InstrumentsDisplay& display, const Clock& clock,
               const std::function<void(std::size_t)>& onEnd) {
  // Set after the first forward, so a stop request reaches the runs at most once per Supervise
  // call.
  bool forwarded = false;
  // Runs that never started do not hold the loop open; with none started it does not run at all.
  while (std::any_of(runs.begin(), runs.end(),
                     [](const RunState& run) { return run.Started() && !run.told; })) {
    // Parallel to watched: owners[w] is the index in runs of the pipe in watched[w].
    std::vector<pollfd> watched;
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (runs[i].process.progress >= 0) {
        watched.push_back({runs[i].process.progress, POLLIN, 0});
        owners.push_back(i);
      }
    ::poll(watched.data(), watched.size(), static_cast<int>(kPollInterval.count()));
    for (std::size_t w = 0; w < watched.size(); ++w)
      if (watched[w].revents != 0) ReadProgress(owners[w], runs[owners[w]], display);
    if (!forwarded && TerminationRequested()) {
      forwarded = true;
      StopRuns(runs, TerminationSignal());
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
      RunState& run = runs[i];
      if (!run.Started() || run.told) continue;
      // Reaping before the check below lets a run whose pipe is already closed be told in the same
      // round it exits.
      if (!run.exited) Reap(run, clock);
      // Ended once it has exited and its last progress line is read.
      if (run.exited && run.process.progress < 0) {
        run.told = true;
        onEnd(i);
      }
    }
  }
}

}  // namespace vemrak::cli
