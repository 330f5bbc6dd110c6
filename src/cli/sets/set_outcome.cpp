/*
 * Makes an Ended for each instrument. EndOf reads a finished run's JSON record and its standard
 * error file, and weighs them against how the process ended. NotRun and Untouched make results for
 * instruments that had no run. SetSummary and StopSentence then speak of the whole list of
 * results. "interrupted" and "untouched" are the set's own results; Complete decides which results
 * count as done.
 */
#include "cli/sets/set_outcome.h"

#include <QByteArray>
#include <QJsonDocument>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/command.h"
#include "cli/output/error_text.h"

namespace vemrak::cli {
namespace {

// A file that cannot be opened reads as empty, which leaves no record and no message.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The last line a run wrote on its standard error: its failure, which a run prints last.
std::string LastLine(const std::string& text) {
  std::istringstream lines(text);
  std::string last;
  // Blank lines are skipped so that a trailing newline does not hide the message.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) last = line;
  return last;
}

std::string Plural(std::size_t count, const std::string& noun) {
  return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

Ended EndOf(const Instrument& instrument, const RunState& run, bool recorded) {
  Ended ended;
  InstrumentResult& result = ended.result;
  result.serial = instrument.serial;
  result.index = instrument.index;
  // The instrument's own time from its "time" line is used when it came; otherwise the span
  // between start and end stands in.
  result.seconds =
      run.seconds.value_or(std::chrono::duration<double>(run.ended - run.started).count());
  if (recorded) {
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(ReadFile(run.process.report)));
    // A report that is missing, empty or no JSON object leaves `record` empty, and the result then
    // comes from the exit alone.
    if (document.isObject()) ended.record = document.object();
  }
  // A run ended by a signal never counts as succeeded.
  const bool succeeded = run.exited && run.status == kExitSuccess;
  const bool stopped = run.signal == SIGINT || run.signal == SIGTERM;
  if (ended.record) {
    result.result = (*ended.record)["result"].toString().toStdString();
    // The record's message is taken only on failure.
    if (!succeeded) result.problem = (*ended.record)["message"].toString().toStdString();
  } else {
    result.result = succeeded ? "done" : "failed";
  }
  // A stop by SIGINT or SIGTERM outranks what the record says.
  if (stopped) result.result = kInterruptedResult;
  // The record's message comes first. Failing that, a signal other than a stop is named, so
  // SIGKILL gives "Its run was ended by signal 9."; otherwise the last line of standard error is
  // used.
  if (!succeeded && result.problem.empty())
    result.problem = run.signal != 0 && !stopped
                         ? "Its run was ended by signal " + std::to_string(run.signal) + "."
                         : LastLine(ReadFile(run.process.err));
  if (stopped && result.problem.empty()) result.problem = "Stopped before it finished.";
  // A failing exit turns any other result into "failed", so a record saying "verified" with a
  // nonzero status reads "failed". "differs" and "interrupted" are kept.
  if (!succeeded && result.result != "differs" && result.result != kInterruptedResult)
    result.result = "failed";
  return ended;
}

Ended NotRun(const Instrument& instrument) {
  Ended ended;
  ended.result = {instrument.serial, instrument.index, "failed", 0.0, instrument.problem};
  ended.serialKnown = instrument.serialKnown;
  return ended;
}

Ended Untouched(const Instrument& instrument, const std::string& why) {
  Ended ended;
  ended.result = {instrument.serial, instrument.index, kUntouchedResult, 0.0, why};
  return ended;
}

// "failed", "interrupted", "untouched" and any other result are not complete.
bool Complete(const InstrumentResult& result) {
  return result.result == "verified" || result.result == "same" || result.result == "done" ||
         result.result == "differs";
}

std::string SetSummary(const std::vector<InstrumentResult>& results, std::size_t leftOut) {
  // Counts keep the order in which each result first appears. Results verified, failed, verified
  // give "3 instruments: 2 verified, 1 failed."
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const InstrumentResult& result : results) {
    auto found = std::find_if(counts.begin(), counts.end(),
                              [&](const auto& count) { return count.first == result.result; });
    if (found == counts.end())
      counts.emplace_back(result.result, 1);
    else
      ++found->second;
  }
  std::string text = Plural(results.size(), "instrument") + ":";
  for (std::size_t i = 0; i < counts.size(); ++i)
    text += (i == 0 ? " " : ", ") + std::to_string(counts[i].second) + " " + counts[i].first;
  if (leftOut > 0) text += "; " + Plural(leftOut, "FTDI device") + " left out";
  return text + ".";
}

std::string StopSentence(const std::string& command, int signal,
                         const std::vector<InstrumentResult>& results) {
  std::vector<std::string> complete, interrupted, failed, untouched;
  for (const InstrumentResult& result : results) {
    if (Complete(result))
      complete.push_back(result.serial);
    else if (result.result == kInterruptedResult)
      interrupted.push_back(result.serial);
    else if (result.result == kUntouchedResult)
      untouched.push_back(result.serial);
    else
      failed.push_back(result.serial);
  }
  std::vector<std::string> parts;
  if (!complete.empty()) parts.push_back("complete: " + Joined(complete));
  if (!interrupted.empty()) {
    // Said of each interrupted instrument: "each may now hold a partly written image: ...".
    std::string aftermath = InterruptionAftermath(command);
    // The sentence is turned to cover each instrument: "the instrument X" becomes "each X", and
    // "the memory X" becomes "each's memory X".
    for (const std::string said : {"the instrument ", "the memory "})
      if (aftermath.starts_with(said))
        aftermath = "each" + std::string(said == std::string("the memory ") ? "'s memory " : " ") +
                    aftermath.substr(said.size());
    parts.push_back("interrupted: " + Joined(interrupted) +
                    (aftermath.empty() ? "" : " (" + aftermath + ")"));
  }
  if (!failed.empty()) parts.push_back("failed: " + Joined(failed));
  if (!untouched.empty()) parts.push_back("untouched: " + Joined(untouched));
  // The parts follow the cause, joined by "; ", in the fixed order complete, interrupted, failed,
  // untouched.
  std::string text = "vemrak2 " + command + " was interrupted " + StopCause(signal) + ": ";
  for (std::size_t i = 0; i < parts.size(); ++i)
    text += (i == 0 ? "" : "; ") + parts[i];
  return text + ".";
}

}  // namespace vemrak::cli
