#include "cli/commands/instrument_runs.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/device/instrument_child.h"
#include "cli/device/instrument_set.h"
#include "cli/output/instruments_display.h"
#include "cli/output/output_target.h"
#include "cli/output/run_record.h"
#include "cli/output/terminal_text.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/termination.h"

extern char** environ;

namespace vemrak::cli {
namespace {

using namespace std::chrono_literals;

// How long the wait for the instruments' runs sleeps when none of them says anything.
constexpr std::chrono::milliseconds kPollInterval{100ms};
// Descriptors of the parent's pipes start here, clear of those a child is given.
constexpr int kFirstPipeDescriptor = 10;

// One instrument's run of the tool, while it runs and after.
struct Child {
  pid_t pid = -1;
  int progress = -1;    // the read end of its progress pipe; -1 once it is closed
  std::string pending;  // a progress line not yet whole
  std::string out;
  std::string err;
  std::string report;
  bool exited = false;
  int status = -1;
  int signal = 0;
  std::optional<double> seconds;  // on the instrument's own clock, as its run tells
  Clock::time_point started{};
  Clock::time_point ended{};
};

// This run's environment, with the token of the child's handover in place of any other.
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

// A descriptor at kFirstPipeDescriptor or above, closed on exec; the original is closed.
int Lifted(int descriptor) {
  const int lifted = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kFirstPipeDescriptor);
  ::close(descriptor);
  return lifted;
}

// Starts the tool's own command line again for one instrument: its output goes to files, its
// progress lines to a pipe that this run reads.
Child Spawn(const Instrument& instrument, const QTemporaryDir& folder, std::size_t number,
            bool recorded, const Clock& clock) {
  Child child;
  const std::string base = folder.path().toStdString() + "/" + std::to_string(number);
  child.out = base + ".out";
  child.err = base + ".err";
  if (recorded) child.report = base + ".json";
  int pipe[2];
  int handover[2];
  if (::pipe(pipe) != 0)
    throw CommandFailure("Cannot start the run for instrument " + instrument.serial + ": " +
                         std::strerror(errno));
  const int read = Lifted(pipe[0]);
  const int write = Lifted(pipe[1]);
  if (::pipe(handover) != 0) {
    ::close(read);
    ::close(write);
    throw CommandFailure("Cannot start the run for instrument " + instrument.serial + ": " +
                         std::strerror(errno));
  }
  const int handoverRead = Lifted(handover[0]);
  const int handoverWrite = Lifted(handover[1]);
  const std::string token = NewRunToken();
  const std::string text = HandoverText(token, {instrument.device, child.report, -1});
  // A pipe's buffer takes these few lines whole, before the run starts to read them.
  const bool handed =
      ::write(handoverWrite, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(handoverWrite);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, child.out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.err.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, write, kProgressDescriptor);
  posix_spawn_file_actions_adddup2(&actions, handoverRead, kHandoverDescriptor);
  std::vector<std::string> line = CommandLine();
  std::vector<std::string> environment = Environment(token);
  std::vector<char*> argv = Pointers(line);
  std::vector<char*> envp = Pointers(environment);
  pid_t pid = -1;
  const int failed =
      handed ? ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data())
             : errno;
  posix_spawn_file_actions_destroy(&actions);
  ::close(write);
  ::close(handoverRead);
  if (failed != 0) {
    ::close(read);
    throw CommandFailure("Cannot start the run for instrument " + instrument.serial + ": " +
                         std::strerror(failed));
  }
  child.pid = pid;
  child.progress = read;
  child.started = clock.Now();
  return child;
}

// One line of an instrument's progress: a transfer's state, or the run's time at its end.
void TakeLine(const std::string& line, std::size_t i, Child& child, InstrumentsDisplay& display) {
  std::istringstream fields(line);
  std::string kind;
  std::getline(fields, kind, '\t');
  if (kind == "time") {
    double seconds = 0;
    if (fields >> seconds) child.seconds = seconds;
    return;
  }
  if (kind != "progress") return;
  BarState bar;
  double seconds = 0;
  std::getline(fields, bar.label, '\t');
  if (!(fields >> bar.progress >> bar.maxValue >> seconds >> bar.pageBytes)) return;
  bar.elapsed = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  display.Update(i, bar);
}

void ReadProgress(std::size_t i, Child& child, InstrumentsDisplay& display) {
  char buffer[4096];
  const ssize_t got = ::read(child.progress, buffer, sizeof buffer);
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (got <= 0) {
    ::close(child.progress);
    child.progress = -1;
    return;
  }
  child.pending.append(buffer, static_cast<std::size_t>(got));
  for (std::size_t end; (end = child.pending.find('\n')) != std::string::npos;) {
    TakeLine(child.pending.substr(0, end), i, child, display);
    child.pending.erase(0, end + 1);
  }
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last line a run wrote on its standard error: its failure, which a run prints last.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string last;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) last = line;
  return last;
}

struct Ended {
  InstrumentResult result;
  std::optional<QJsonObject> record;
};

Ended EndOf(const Instrument& instrument, const Child& child, const SetRun& run) {
  Ended ended;
  InstrumentResult& result = ended.result;
  result.serial = instrument.serial;
  result.index = instrument.index;
  result.seconds =
      child.seconds.value_or(std::chrono::duration<double>(child.ended - child.started).count());
  if (run.recorded) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(child.report)));
    if (document.isObject()) ended.record = document.object();
  }
  const bool succeeded = child.exited && child.status == kExitSuccess;
  if (ended.record) {
    result.result = (*ended.record)["result"].toString().toStdString();
    if (!succeeded) result.problem = (*ended.record)["message"].toString().toStdString();
  } else {
    result.result = succeeded ? "done" : "failed";
  }
  if (!succeeded && result.problem.empty())
    result.problem = child.signal != 0
                         ? "Its run was ended by signal " + std::to_string(child.signal) + "."
                         : LastLine(ReadFile(child.err));
  if (!succeeded && result.result != "differs" && result.result != "interrupted")
    result.result = "failed";
  return ended;
}

// An instrument that could not run at all ends as a failure without a run.
Ended NotRun(const Instrument& instrument) {
  Ended ended;
  ended.result = {instrument.serial, instrument.index, "failed", 0.0, instrument.problem};
  return ended;
}

QJsonObject RecordOf(const Ended& ended, const std::string& command) {
  if (ended.record) return *ended.record;
  QJsonObject device{{"index", ended.result.index},
                     {"serial", QString::fromStdString(ended.result.serial)}};
  return {{"tool", "vemrak2"},
          {"command", QString::fromStdString(command)},
          {"result", QString::fromStdString(ended.result.result)},
          {"message", QString::fromStdString(ended.result.problem)},
          {"device", device}};
}

// The report of the whole set: one record per instrument, each as a single instrument's report.
bool WriteSetReport(const std::string& path, const std::string& command,
                    const std::vector<Ended>& ended, bool succeeded) {
  QJsonArray records;
  for (const Ended& one : ended)
    records.append(RecordOf(one, command));
  const QJsonObject document{{"tool", "vemrak2"},
                             {"toolVersion", VEMRAK_VERSION},
                             {"command", QString::fromStdString(command)},
                             {"time", IsoTime(QDateTime::currentDateTime())},
                             {"result", succeeded ? "succeeded" : "failed"},
                             {"instruments", records}};
  const std::string text = QJsonDocument(document).toJson().toStdString();
  try {
    WriteOutput(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return true;
  } catch (const std::exception& error) {
    std::cout << std::flush;
    std::cerr << "The report " << path << " was not written: " << error.what() << "\n";
    return false;
  }
}

void SayWhatRuns(const InstrumentSet& set, std::ostream& out, int descriptor) {
  std::string names;
  for (const Instrument& instrument : set.instruments)
    names += (names.empty() ? "" : ", ") + instrument.serial + " (FTDI device " +
             std::to_string(instrument.index) + ")";
  out << ForTerminal(std::to_string(set.instruments.size()) + " instrument" +
                         (set.instruments.size() == 1 ? "" : "s") + ": " + names,
                     descriptor)
      << "\n";
  for (const std::string& skipped : set.skipped)
    out << ForTerminal(skipped, descriptor) << "\n";
  out << std::flush;
}

// Waits for every run, showing what each says, until all have ended and told all. SIGTERM to this
// run reaches every instrument's run; Ctrl+C at a terminal reaches them by itself.
void Supervise(std::vector<Child>& children, const std::vector<std::size_t>& running,
               InstrumentsDisplay& display, const Clock& clock,
               const std::function<void(std::size_t)>& onEnd) {
  bool forwarded = false;
  while (true) {
    std::vector<pollfd> watched;
    std::vector<std::size_t> owners;
    for (const std::size_t i : running)
      if (children[i].progress >= 0) {
        watched.push_back({children[i].progress, POLLIN, 0});
        owners.push_back(i);
      }
    const bool waiting = std::any_of(running.begin(), running.end(), [&](std::size_t i) {
      return !children[i].exited || children[i].progress >= 0;
    });
    if (!waiting) break;
    ::poll(watched.data(), watched.size(), static_cast<int>(kPollInterval.count()));
    for (std::size_t w = 0; w < watched.size(); ++w)
      if (watched[w].revents != 0) ReadProgress(owners[w], children[owners[w]], display);
    if (!forwarded && TerminationRequested() && TerminationSignal() == SIGTERM) {
      forwarded = true;
      for (const std::size_t i : running)
        if (!children[i].exited) ::kill(children[i].pid, SIGTERM);
    }
    for (const std::size_t i : running) {
      Child& child = children[i];
      if (child.exited) continue;
      int wait = 0;
      if (::waitpid(child.pid, &wait, WNOHANG) != child.pid) continue;
      child.exited = true;
      child.ended = clock.Now();
      child.status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
      child.signal = WIFSIGNALED(wait) ? WTERMSIG(wait) : 0;
    }
    for (const std::size_t i : running) {
      Child& child = children[i];
      // Ended once it has exited and its last progress line is read.
      if (child.exited && child.progress < 0 && child.pid != 0) {
        child.pid = 0;
        onEnd(i);
      }
    }
  }
}

// What each instrument's run printed as JSON, in one array; a run that printed none (it failed)
// is told by its result and problem.
QJsonArray OutputsJson(const InstrumentSet& set, const std::vector<Child>& children,
                       const std::vector<Ended>& ended) {
  QJsonArray outputs;
  for (std::size_t i = 0; i < set.instruments.size(); ++i) {
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray::fromStdString(children[i].out.empty() ? "" : ReadFile(children[i].out)));
    if (document.isObject() && ended[i].result.problem.empty()) {
      outputs.append(document.object());
      continue;
    }
    outputs.append(QJsonObject{{"device", ended[i].result.index},
                               {"serial", QString::fromStdString(ended[i].result.serial)},
                               {"result", QString::fromStdString(ended[i].result.result)},
                               {"problem", QString::fromStdString(ended[i].result.problem)}});
  }
  return outputs;
}

}  // namespace

int RunOnInstruments(const BackendChoice& choice, const SetRun& run) {
  const InstrumentSet set = FindInstrumentSet(choice, run.devices);
  // With --json, standard output holds the JSON alone.
  std::ostream& out = run.json ? std::cerr : std::cout;
  const int descriptor = run.json ? STDERR_FILENO : STDOUT_FILENO;
  SayWhatRuns(set, out, descriptor);
  const QTemporaryDir folder;
  if (!folder.isValid())
    throw CommandFailure("Cannot make a folder for the instruments' runs: " +
                         folder.errorString().toStdString());
  SteadyClock clock;
  std::vector<std::string> serials;
  for (const Instrument& instrument : set.instruments)
    serials.push_back(instrument.serial);
  InstrumentsDisplay display(out, StyleFor(descriptor), TerminalColumns(descriptor), clock,
                             serials);
  std::vector<Child> children(set.instruments.size());
  std::vector<Ended> ended(set.instruments.size());
  std::vector<std::size_t> running;
  for (std::size_t i = 0; i < set.instruments.size(); ++i) {
    if (!set.instruments[i].problem.empty()) {
      ended[i] = NotRun(set.instruments[i]);
      display.End(i, "failed");
      continue;
    }
    children[i] = Spawn(set.instruments[i], folder, i, run.recorded, clock);
    running.push_back(i);
  }
  Supervise(children, running, display, clock, [&](std::size_t i) {
    ended[i] = EndOf(set.instruments[i], children[i], run);
    display.End(i, ended[i].result.result);
  });
  display.Finish();
  if (run.json) {
    std::cout << QJsonDocument(OutputsJson(set, children, ended)).toJson().toStdString();
  } else if (run.showsOutput) {
    for (std::size_t i = 0; i < set.instruments.size(); ++i) {
      const std::string printed = children[i].out.empty() ? "" : ReadFile(children[i].out);
      if (printed.empty()) continue;
      std::cout << "\n== " << set.instruments[i].serial << " (FTDI device "
                << set.instruments[i].index << ") ==\n"
                << printed;
    }
  }
  std::vector<InstrumentResult> results;
  for (const Ended& one : ended)
    results.push_back(one.result);
  out << "\n" << ResultsTable(results, TerminalColumns(descriptor)) << std::flush;
  // Each failure also has its line on standard error, where a script or a log looks for it; on
  // one terminal for both streams the table beside it says it already.
  const bool oneScreen = ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
  for (const InstrumentResult& result : results)
    if (!result.problem.empty() && !oneScreen)
      std::cerr << ForTerminal(result.serial + " (FTDI device " + std::to_string(result.index) +
                                   "): " + result.problem,
                               STDERR_FILENO)
                << "\n";
  bool succeeded = std::all_of(children.begin(), children.end(), [&](const Child& child) {
    return child.exited && child.status == kExitSuccess;
  });
  succeeded = succeeded && std::all_of(set.instruments.begin(), set.instruments.end(),
                                       [](const Instrument& i) { return i.problem.empty(); });
  if (!run.report.empty() && !WriteSetReport(run.report, run.command, ended, succeeded))
    succeeded = false;
  if (TerminationRequested()) throw CommandFailure("interrupted");
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace vemrak::cli
