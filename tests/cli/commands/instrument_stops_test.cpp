// A set of instruments against its operator: stops at any moment (to the tool alone or to its
// whole group, during the search or during the runs), the tool killed, its output or terminal
// gone, a silent instrument and --expect. What each instrument ends with is told, and nothing is
// half written for a reason other than a stop.
#include <signal.h>
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/tool_runner.h"
#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;
using Arguments = std::vector<std::string>;

constexpr int kInstruments = 3;
// Into the search of a set with two silent instruments, which waits a one-second time-out for
// each.
constexpr auto kDuringTheSearch = 700ms;
// How long runs left alone by a killed tool may take to finish.
constexpr auto kOrphansFinish = 30s;

class InstrumentStopsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A program of about 60 kB: at the real line rate its load takes a few seconds.
    const testing::ToolOutcome made = testing::RunTool(
        VEMRAK2_BINARY,
        {"sequence", "dipole-dipole", "--electrodes", "120", "--a", "1,2,3,4", "--n",
         "1,2,3,4,5,6,7,8", "--reciprocals", "--spacing", "2", "-o", work_.Path("line1.swi")},
        logs_);
    ASSERT_EQ(made.status, 0) << made.err;
    std::filesystem::copy_file(work_.Path("line1.swi"), work_.Path("line2.swi"));
  }

  Arguments Line(const Arguments& command, const Arguments& faults = {}, bool paced = true) {
    Arguments line = {VEMRAK2_BINARY,           "--simulate",
                      "--simulate-state",       work_.Path("st.bin"),
                      "--simulate-instruments", std::to_string(kInstruments)};
    if (paced) line.insert(line.end(), {"--simulate-pace", "real"});
    for (const std::string& fault : faults)
      line.insert(line.end(), {"--simulate-fault", fault});
    line.insert(line.end(), command.begin(), command.end());
    return line;
  }

  Arguments Load(const Arguments& extra = {}) {
    Arguments command = {"load", "--device", "all", "--report", Report()};
    command.insert(command.end(), extra.begin(), extra.end());
    command.insert(command.end(), {work_.Path("line1.swi"), work_.Path("line2.swi")});
    return command;
  }

  std::string Report() const { return work_.Path("set.json"); }

  // Reads the tool's piped output until the runs are writing, and returns what it read: the
  // transfers of a paced load of the program above take about two seconds.
  static std::string UntilTheRunsWrite(testing::RunningChild& tool) {
    std::string read;
    for (std::string line = tool.ReadLine(); !line.empty(); line = tool.ReadLine()) {
      read += line + "\n";
      if (line.find(": Writing: ") != std::string::npos) break;
    }
    return read;
  }

  QJsonObject Json(const std::string& path) const {
    return QJsonDocument::fromJson(QByteArray::fromStdString(testing::ReadAll(path))).object();
  }

  std::vector<std::string> Results() const {
    std::vector<std::string> results;
    for (const auto& record : Json(Report())["instruments"].toArray())
      results.push_back(record.toObject()["result"].toString().toStdString());
    return results;
  }

  // Whether instrument `k` holds exactly the programs, as a verify of it finds.
  bool Holds(int k) {
    return testing::RunChild(Line({"verify", "--device", std::to_string(k), work_.Path("line1.swi"),
                                   work_.Path("line2.swi")},
                                  {}, false),
                             logs_)
               .status == 0;
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// A stop while the set is looked for starts nothing and writes nothing, not even a report.
TEST_F(InstrumentStopsTest, AStopDuringTheSearchStartsNothing) {
  testing::RunningChild tool(Line(Load(), {"1:silent", "2:silent"}), logs_);
  std::this_thread::sleep_for(kDuringTheSearch);
  tool.Signal(SIGINT);
  const testing::ChildOutcome outcome = tool.Wait();
  EXPECT_EQ(outcome.signal, SIGINT) << outcome.err;
  EXPECT_EQ(outcome.err,
            "vemrak2 load was interrupted by the user (Ctrl+C) while it looked for the "
            "instruments: no instrument was started, nothing was written.\n");
  EXPECT_FALSE(std::filesystem::exists(Report()));
  EXPECT_FALSE(Holds(0));
}

struct Stop {
  const char* what;
  int signal;
  bool toGroup;
  const char* cause;
};

class StopDuringTheRuns : public InstrumentStopsTest, public ::testing::WithParamInterface<Stop> {};

// A stop sent to the tool alone (kill, an editor's stop button) or to its group (Ctrl+C at a
// terminal) reaches every run once: each stops at its next safe point, and the table, the report,
// the sentence and the exit by the same signal say so.
TEST_P(StopDuringTheRuns, ReachesEveryRunOnceAndIsTold) {
  testing::RunningChild tool(Line(Load()), logs_, true);
  UntilTheRunsWrite(tool);
  tool.Signal(GetParam().signal, GetParam().toGroup);
  EXPECT_THAT(tool.ReadRest(), HasSubstr("3 instruments: 3 interrupted.\n"));
  const testing::ChildOutcome outcome = tool.Wait();
  EXPECT_EQ(outcome.signal, GetParam().signal) << outcome.err;
  EXPECT_THAT(outcome.err,
              HasSubstr("vemrak2 load was interrupted " + std::string(GetParam().cause) +
                        ": interrupted: 1962042A, 1962042B, 1962042C (each may now hold "
                        "a partly written image: load the files again).\n"));
  EXPECT_EQ(Json(Report())["result"].toString(), "interrupted");
  EXPECT_EQ(Results(), std::vector<std::string>(kInstruments, "interrupted"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, StopDuringTheRuns,
    ::testing::Values(Stop{"IntToTheTool", SIGINT, false, "by the user (Ctrl+C)"},
                      Stop{"TermToTheTool", SIGTERM, false, "(SIGTERM)"},
                      Stop{"CtrlCAtTheTerminal", SIGINT, true, "by the user (Ctrl+C)"}),
    [](const auto& info) { return std::string(info.param.what); });

// The tool killed outright: its runs finish their loads, and each leaves its record beside where
// the set's report would have been.
TEST_F(InstrumentStopsTest, RunsOfAKilledToolFinishAndLeaveTheirRecords) {
  testing::RunningChild tool(Line(Load()), logs_, true);
  UntilTheRunsWrite(tool);
  tool.Signal(SIGKILL);
  EXPECT_EQ(tool.Wait().signal, SIGKILL);
  const std::vector<std::string> beside = {work_.Path("set-1962042A.json"),
                                           work_.Path("set-1962042B.json"),
                                           work_.Path("set-1962042C.json")};
  const auto until = std::chrono::steady_clock::now() + kOrphansFinish;
  const auto allThere = [&] {
    for (const std::string& path : beside)
      if (Json(path)["result"].toString().isEmpty()) return false;
    return true;
  };
  while (!allThere() && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(100ms);
  for (const std::string& path : beside)
    EXPECT_EQ(Json(path)["result"].toString(), "verified") << path;
  for (int k = 0; k < kInstruments; ++k)
    EXPECT_TRUE(Holds(k)) << k;
}

// A closed terminal (SIGHUP to the group) or an output read no further (`| head -n 2`) is no
// stop: every instrument is loaded, and the report says so.
TEST_F(InstrumentStopsTest, AClosedTerminalOrOutputStopsNothing) {
  {
    testing::RunningChild tool(Line(Load()), logs_, true);
    UntilTheRunsWrite(tool);
    tool.Signal(SIGHUP, true);
    tool.ReadRest();
    const testing::ChildOutcome outcome = tool.Wait();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(Results(), std::vector<std::string>(kInstruments, "verified"));
  }
  std::filesystem::remove(Report());
  testing::RunningChild tool(Line(Load()), logs_, true);
  EXPECT_THAT(tool.ReadLine(), HasSubstr("3 instruments: "));
  tool.CloseOutput();
  const testing::ChildOutcome outcome = tool.Wait();
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(Results(), std::vector<std::string>(kInstruments, "verified"));
}

// One instrument's load whose output is read no further finishes all the same.
TEST_F(InstrumentStopsTest, ASingleLoadOutlivesItsReader) {
  testing::RunningChild tool(
      Line({"load", "--device", "1", work_.Path("line1.swi"), work_.Path("line2.swi")}), logs_,
      true);
  EXPECT_THAT(tool.ReadLine(), HasSubstr("Loader on FTDI device 1"));
  tool.CloseOutput();
  EXPECT_EQ(tool.Wait().status, 0);
  EXPECT_TRUE(Holds(1));
}

// A silent instrument is left out, and counted and recorded as such; --expect refuses a set
// that lacks it before anything is written.
TEST_F(InstrumentStopsTest, ASilentInstrumentIsRecordedAndExpectRefusesTheSet) {
  const testing::ToolOutcome expecting =
      testing::RunChild(Line(Load({"--expect", "3"}), {"1:silent"}, false), logs_);
  EXPECT_EQ(expecting.status, 1);
  EXPECT_THAT(expecting.err, HasSubstr("2 of the 3 expected loaders answer (1962042A (FTDI device "
                                       "0), 1962042C (FTDI device 2)), so no instrument was "
                                       "started and nothing was written"));
  EXPECT_FALSE(std::filesystem::exists(Report()));
  EXPECT_FALSE(Holds(0));

  const testing::ToolOutcome outcome = testing::RunChild(Line(Load(), {"1:silent"}, false), logs_);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("2 instruments: 2 verified; 1 FTDI device left out.\n"));
  const QJsonArray leftOut = Json(Report())["leftOut"].toArray();
  ASSERT_EQ(leftOut.size(), 1);
  EXPECT_EQ(leftOut[0].toObject()["device"].toObject()["index"].toInt(), 1);
  EXPECT_EQ(leftOut[0].toObject()["why"].toString(), "no loader answered");
  EXPECT_EQ(leftOut[0].toObject()["device"].toObject()["names"].toObject()["usb"].toString(),
            "0-2");
}

TEST_F(InstrumentStopsTest, ExpectWithoutASetIsAUsageError) {
  const testing::ToolOutcome outcome =
      testing::RunChild(Line({"load", "--expect", "2", work_.Path("line1.swi")}, {}, false), logs_);
  EXPECT_EQ(outcome.status, 2);
  EXPECT_THAT(outcome.err, HasSubstr("--expect: goes with a set of instruments"));
}

// A run that cannot be started (here: no descriptor left for its pipes) stops the runs already
// started, leaves none running, and the report says what each did. The limit that lets some
// runs start and not all is found by trying.
TEST_F(InstrumentStopsTest, AFailedStartStopsTheRunsAlreadyStarted) {
  constexpr int kFewestDescriptors = 8;
  constexpr int kMostDescriptors = 64;
  for (int limit = kFewestDescriptors; limit <= kMostDescriptors; ++limit) {
    std::filesystem::remove(Report());
    Arguments line = {"/usr/bin/prlimit", "--nofile=" + std::to_string(limit)};
    const Arguments tool = Line(Load(), {}, false);
    line.insert(line.end(), tool.begin(), tool.end());
    const testing::ToolOutcome outcome = testing::RunChild(line, logs_);
    if (outcome.err.find("Cannot start the run for instrument") == std::string::npos) continue;
    if (!std::filesystem::exists(Report())) continue;  // none started: no report to look at
    EXPECT_EQ(outcome.status, 1);
    EXPECT_THAT(outcome.err, HasSubstr("The runs already started were stopped"));
    const std::vector<std::string> results = Results();
    ASSERT_EQ(results.size(), static_cast<std::size_t>(kInstruments));
    EXPECT_EQ(results.back(), "untouched");
    EXPECT_EQ(Json(Report())["result"].toString(), "failed");
    // No run is left behind: each was waited for.
    EXPECT_NE(testing::RunChild({"/usr/bin/pgrep", "-f", work_.Path("st.bin")}, logs_).status, 0);
    return;
  }
  GTEST_SKIP() << "no descriptor limit let some runs start and not all";
}

}  // namespace
}  // namespace vemrak
