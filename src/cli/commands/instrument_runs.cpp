/*
 * Runs one command over a set of instruments as separate runs side by side. RunOnInstruments finds
 * the set, refuses it when --expect is not met, says what will run, and starts one run per
 * answering instrument inside a temporary folder. Supervise then calls back as each run ends. The
 * vectors runs and ended are indexed like set.instruments throughout. Once all runs have ended, it
 * prints the JSON or each run's output, the results table and summary, and writes the optional
 * report. Only then does a stop or a start failure become an exception.
 */
#include "cli/commands/instrument_runs.h"

#include <signal.h>
#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/device/instrument_set.h"
#include "cli/output/error_text.h"
#include "cli/output/instruments_display.h"
#include "cli/output/terminal_text.h"
#include "cli/sets/run_start.h"
#include "cli/sets/set_outcome.h"
#include "cli/sets/set_report.h"
#include "cli/sets/supervision.h"
#include "platform/clock.h"
#include "platform/terminal.h"
#include "platform/termination.h"

namespace vemrak::cli {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty string, which both callers treat as no output.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string InstrumentName(const Instrument& instrument) {
  return instrument.serial + " (FTDI device " + std::to_string(instrument.index) + ")";
}

// The search for the set, told as a stop when a stop request came during it: nothing was started
// then, and nothing written.
InstrumentSet FindSet(const BackendChoice& choice, const SetRun& run) {
  const auto stopped = [&] {
    return CommandStopped("vemrak2 " + run.command + " was interrupted " +
                          StopCause(TerminationSignal()) +
                          " while it looked for the instruments: no instrument was started, "
                          "nothing was written.");
  };
  InstrumentSet set;
  try {
    set = FindInstrumentSet(choice, run.devices);
  } catch (const std::exception&) {
    // While a stop is requested, any failure of the search is reported as the stop, not with the
    // failure's own message.
    if (TerminationRequested()) throw stopped();
    throw;
  }
  // Checked again after a successful search, so a stop that arrived during it still ends the
  // command before anything starts.
  if (TerminationRequested()) throw stopped();
  return set;
}

// --expect N: fewer loaders answering than that refuses the whole set before anything is written.
void CheckExpected(const InstrumentSet& set, const SetRun& run) {
  // Without --expect there is no minimum. Only instruments with an empty problem count as
  // answering. For example, --expect 3 with two answering throws "2 of the 3 expected loaders
  // answer (a, b), …" followed by every problem and left-out sentence.
  if (!run.devices.expect) return;
  std::vector<std::string> answering;
  for (const Instrument& instrument : set.instruments)
    if (instrument.problem.empty()) answering.push_back(InstrumentName(instrument));
  if (static_cast<int>(answering.size()) >= *run.devices.expect) return;
  std::string names;
  for (const std::string& name : answering)
    names += (names.empty() ? "" : ", ") + name;
  // The devices that did not answer, so that the crew knows which to look at.
  std::string others;
  for (const Instrument& instrument : set.instruments)
    if (!instrument.problem.empty()) others += " " + instrument.problem;
  for (const LeftOutDevice& device : set.leftOut)
    others += " " + device.sentence;
  throw CommandFailure(std::to_string(answering.size()) + " of the " +
                       std::to_string(*run.devices.expect) + " expected loaders answer" +
                       (names.empty() ? "" : " (" + names + ")") +
                       ", so no instrument was started and nothing was written; check the "
                       "cables, the instruments' power and that each is in loader mode." +
                       others);
}

void SayWhatRuns(const InstrumentSet& set, std::ostream& out, int descriptor) {
  std::string names;
  for (const Instrument& instrument : set.instruments)
    names += (names.empty() ? "" : ", ") + InstrumentName(instrument);
  out << ForTerminal(std::to_string(set.instruments.size()) + " instrument" +
                         (set.instruments.size() == 1 ? "" : "s") + ": " + names,
                     descriptor)
      << "\n";
  for (const LeftOutDevice& device : set.leftOut)
    out << ForTerminal(device.sentence, descriptor) << "\n";
  out << std::flush;
}

// What each instrument's run printed as JSON, in one array; a run that printed none (it failed)
// is told by its result and problem.
QJsonArray OutputsJson(const std::vector<RunState>& runs, const std::vector<Ended>& ended) {
  QJsonArray outputs;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(
        runs[i].process.out.empty() ? "" : ReadFile(runs[i].process.out)));
    // The run's own JSON is used only when it parsed to an object and the run ended without a
    // problem. Otherwise a small object with device, serial, result and problem stands in, so the
    // array keeps one entry per instrument in set order.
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

void PrintOutputs(const InstrumentSet& set, const std::vector<RunState>& runs) {
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const std::string printed = runs[i].process.out.empty() ? "" : ReadFile(runs[i].process.out);
    // Runs that printed nothing get no heading.
    if (printed.empty()) continue;
    std::cout << "\n== " << InstrumentName(set.instruments[i]) << " ==\n" << printed;
  }
}

}  // namespace

int RunOnInstruments(const BackendChoice& choice, const SetRun& run) {
  const InstrumentSet set = FindSet(choice, run);
  CheckExpected(set, run);
  // With --json, standard output holds the JSON alone.
  std::ostream& out = run.json ? std::cerr : std::cout;
  // The descriptor matches the chosen stream, so the styling and width checks look at where the
  // text actually goes.
  const int descriptor = run.json ? STDERR_FILENO : STDOUT_FILENO;
  SayWhatRuns(set, out, descriptor);
  // The folder is removed when it goes out of scope at the end of this function, after every run
  // has ended and its output has been read.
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
  std::vector<RunState> runs(set.instruments.size());
  std::vector<Ended> ended(set.instruments.size());
  std::string startFailure;
  // Each instrument ends in one of three ways. A known problem gives NotRun. A stop request or an
  // earlier start failure gives Untouched, and nothing is started. Otherwise a run starts and
  // `continue` leaves its ending to Supervise. Only the first two are marked ended on the display
  // here.
  for (std::size_t i = 0; i < set.instruments.size(); ++i) {
    const Instrument& instrument = set.instruments[i];
    if (!instrument.problem.empty()) {
      ended[i] = NotRun(instrument);
    } else if (TerminationRequested() || !startFailure.empty()) {
      ended[i] =
          Untouched(instrument, TerminationRequested() ? "Not started: the set was stopped first."
                                                       : "Not started: " + startFailure);
    } else {
      try {
        runs[i].process = StartRun(instrument, folder.path().toStdString(), i, run.recorded,
                                   ReportBeside(run.report, instrument.serial));
        runs[i].started = clock.Now();
        continue;
      } catch (const CommandFailure& failure) {
        // The runs already started stop at their next safe point; what they did is reported.
        startFailure = failure.what();
        // From here on startFailure is non-empty, so no later instrument is started.
        StopRuns(runs, SIGTERM);
        ended[i] = Untouched(instrument, "Not started: " + startFailure);
      }
    }
    display.End(i, ended[i].result.result);
  }
  // Called once for each run as it ends; it turns the run's final state into ended[i] and closes
  // that instrument's bar.
  Supervise(runs, display, clock, [&](std::size_t i) {
    ended[i] = EndOf(set.instruments[i], runs[i], run.recorded);
    display.End(i, ended[i].result.result);
  });
  display.Finish();
  if (run.json)
    std::cout << QJsonDocument(OutputsJson(runs, ended)).toJson().toStdString();
  else if (run.showsOutput)
    PrintOutputs(set, runs);
  std::vector<InstrumentResult> results;
  for (const Ended& one : ended)
    results.push_back(one.result);
  out << "\n"
      << ResultsTable(results, TerminalColumns(descriptor))
      << ForTerminal(SetSummary(results, set.leftOut.size()), descriptor) << "\n"
      << std::flush;
  // Each failure also has its line on standard error, where a script or a log looks for it; on
  // one terminal for both streams the table beside it says it already.
  const bool oneScreen = ::isatty(STDOUT_FILENO) == 1 && ::isatty(STDERR_FILENO) == 1;
  for (const InstrumentResult& result : results)
    if (!result.problem.empty() && !oneScreen)
      std::cerr << ForTerminal(result.serial + " (FTDI device " + std::to_string(result.index) +
                                   "): " + result.problem,
                               STDERR_FILENO)
                << "\n";
  const bool stopped = TerminationRequested();
  // runs holds an entry for every instrument, started or not. Success needs no start failure, no
  // stop, every entry exited with success status, and no instrument with a problem.
  bool succeeded = startFailure.empty() && !stopped &&
                   std::all_of(runs.begin(), runs.end(),
                               [](const RunState& state) {
                                 return state.exited && state.status == kExitSuccess;
                               }) &&
                   std::all_of(set.instruments.begin(), set.instruments.end(),
                               [](const Instrument& i) { return i.problem.empty(); });
  // The report states the result computed above. A report that cannot be written then turns the
  // exit status to failure as well.
  if (!run.report.empty() && !WriteSetReport(run.report, run.command, ended, set.leftOut,
                                             stopped     ? kInterruptedResult
                                             : succeeded ? "succeeded"
                                                         : "failed"))
    succeeded = false;
  // A stop takes precedence over a start failure. Both throw only after the table, the summary and
  // the report are out.
  if (stopped) throw CommandStopped(StopSentence(run.command, TerminationSignal(), results));
  if (!startFailure.empty())
    throw CommandFailure(startFailure +
                         " The runs already started were stopped; the table says "
                         "what each did.");
  return succeeded ? kExitSuccess : kExitFailure;
}

}  // namespace vemrak::cli
