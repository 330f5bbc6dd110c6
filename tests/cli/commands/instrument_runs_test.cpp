// Commands on a set of simulated instruments, as a team preparing several for the field runs
// them: each instrument runs on its own, a failure on one leaves the others loaded, and the
// table, the exit status and the report say which is which.
#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/example_files.h"
#include "cli/tool_runner.h"
#include "platform/rtl/temp_folder.h"

namespace vemrak {
namespace {

using testing::Example;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::Not;
using Arguments = std::vector<std::string>;

constexpr int kInstruments = 3;

class InstrumentRunsTest : public ::testing::Test {
 protected:
  // The tool on three simulated instruments whose memories live in this test's state files.
  testing::ToolOutcome Simulated(const Arguments& arguments, const Arguments& faults = {}) {
    Arguments line = {"--simulate", "--simulate-state", work_.Path("instrument.bin"),
                      "--simulate-instruments", std::to_string(kInstruments)};
    for (const std::string& fault : faults) {
      line.push_back("--simulate-fault");
      line.push_back(fault);
    }
    line.insert(line.end(), arguments.begin(), arguments.end());
    return testing::RunTool(VEMRAK2_BINARY, std::move(line), logs_);
  }

  // Whether instrument `k` alone holds exactly the examples' image, as a verify of it finds.
  bool Holds(int k) {
    return Simulated({"verify", "--device", std::to_string(k), Example("bench_test.swi"),
                      Example("profile_north.swi")})
               .status == 0;
  }

  static Arguments Load(Arguments devices) {
    Arguments line = {"load"};
    line.insert(line.end(), devices.begin(), devices.end());
    line.push_back(Example("bench_test.swi"));
    line.push_back(Example("profile_north.swi"));
    return line;
  }

  QJsonObject Report(const std::string& name) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(testing::ReadAll(work_.Path(name))))
        .object();
  }

  testing::TempFolder work_;
  testing::TempFolder logs_;
};

// Three instruments, one of which refuses its second page: the run fails and names it, the other
// two are loaded and verified, and the report holds a record for each.
TEST_F(InstrumentRunsTest, AFaultOnOneFailsTheRunAndLeavesTheOthersLoaded) {
  const testing::ToolOutcome outcome =
      Simulated(Load({"--device", "all", "--report", work_.Path("set.json")}), {"1:refuse-page=1"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.out, HasSubstr("3 instruments: 1962042A (FTDI device 0), 1962042B (FTDI "
                                     "device 1), 1962042C (FTDI device 2)\n"));
  EXPECT_THAT(outcome.out, HasSubstr("serial    device  result     time  problem\n"
                                     "1962042A  0       verified  0.0 s\n"
                                     "1962042B  1       failed    0.0 s  Load failed: the loader "
                                     "did not accept page 1"));
  // The advice to erase names this instrument: a bare 'vemrak2 erase' would reach the first.
  EXPECT_THAT(outcome.out, HasSubstr("erase it with 'vemrak2 erase --device serial:1962042B'"));
  // Each failure also has its line on standard error.
  EXPECT_THAT(outcome.err, HasSubstr("1962042B (FTDI device 1): Load failed: the loader did not "
                                     "accept page 1"));
  EXPECT_THAT(outcome.out, HasSubstr("1962042C  2       verified  0.0 s\n"));
  EXPECT_TRUE(Holds(0));
  EXPECT_FALSE(Holds(1));
  EXPECT_TRUE(Holds(2));

  const QJsonArray records = Report("set.json")["instruments"].toArray();
  ASSERT_EQ(records.size(), kInstruments);
  const char* results[] = {"verified", "failed", "verified"};
  for (int k = 0; k < kInstruments; ++k) {
    const QJsonObject record = records[k].toObject();
    EXPECT_EQ(record["result"].toString(), results[k]) << k;
    EXPECT_EQ(record["device"].toObject()["index"].toInt(), k);
    EXPECT_EQ(record["command"].toString(), "load");
    EXPECT_TRUE(record.contains("imageSha256")) << "each record as a single load's report has it";
  }
  EXPECT_THAT(records[1].toObject()["message"].toString().toStdString(),
              HasSubstr("did not accept page 1"));
}

// Progress in a log: a line per instrument at every tenth at most, each with its serial first.
TEST_F(InstrumentRunsTest, LogsALinePerInstrumentAtEachTenth) {
  const testing::ToolOutcome outcome = Simulated(Load({"--device", "all"}));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  for (const char* serial : {"1962042A", "1962042B", "1962042C"}) {
    EXPECT_THAT(outcome.out,
                HasSubstr(std::string(serial) + ": Writing: 1/4 pages (25%), 0.0 s\n"));
    EXPECT_THAT(outcome.out,
                HasSubstr(std::string(serial) + ": Reading back: 4/4 pages (100%), 0.0 s\n"));
    EXPECT_THAT(outcome.out, HasSubstr(std::string(serial) + ": verified\n"));
  }
  for (int k = 0; k < kInstruments; ++k)
    EXPECT_TRUE(Holds(k)) << k;
}

// A set named by repeating --device runs on those instruments only; the same device named twice
// runs once.
TEST_F(InstrumentRunsTest, RepeatedDeviceNamesASet) {
  const testing::ToolOutcome outcome =
      Simulated(Load({"--device", "0", "--device", "serial:1962042C", "--device", "usb:0-1"}));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("2 instruments: 1962042A (FTDI device 0), 1962042C (FTDI "
                                     "device 2)\n"));
  EXPECT_TRUE(Holds(0));
  EXPECT_FALSE(Holds(1));
  EXPECT_TRUE(Holds(2));
}

// A name that matches no device is a mistake found before anything is written anywhere.
TEST_F(InstrumentRunsTest, UnknownNameWritesNothing) {
  const testing::ToolOutcome outcome =
      Simulated(Load({"--device", "0", "--device", "serial:DEADBEEF"}));
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("No FTDI device is named serial:DEADBEEF, so the command ran "
                                     "on no instrument"));
  EXPECT_FALSE(Holds(0));
}

// --skip-same decides per instrument: the one that holds the programs is left as it is.
TEST_F(InstrumentRunsTest, SkipSameDecidesPerInstrument) {
  ASSERT_EQ(Simulated(Load({"--device", "1"})).status, 0);
  const testing::ToolOutcome outcome = Simulated(Load({"--device", "all", "--skip-same"}));
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("1962042A  0       verified"));
  EXPECT_THAT(outcome.out, HasSubstr("1962042B  1       same"));
  EXPECT_THAT(outcome.out, HasSubstr("1962042C  2       verified"));
}

struct SetCommandCase {
  const char* name;
  Arguments arguments;
  const char* shown;  // what the output holds for instrument 1962042B
};

void PrintTo(const SetCommandCase& c, std::ostream* out) {
  *out << c.name;
}

class SetCommands : public InstrumentRunsTest,
                    public ::testing::WithParamInterface<SetCommandCase> {};

// info, contents and erase on every instrument: each one's output under its serial number, and a
// table of the results.
TEST_P(SetCommands, RunOnEveryInstrument) {
  ASSERT_EQ(Simulated(Load({"--device", "all"})).status, 0);
  const testing::ToolOutcome outcome = Simulated(GetParam().arguments);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr(GetParam().shown));
  for (const char* serial :
       {"1962042A  0       done", "1962042B  1       done", "1962042C  2       done"})
    EXPECT_THAT(outcome.out, HasSubstr(serial));
}

INSTANTIATE_TEST_SUITE_P(
    Commands, SetCommands,
    ::testing::Values(
        SetCommandCase{"Info",
                       {"info", "--device", "all"},
                       "== 1962042B (FTDI device 1) ==\ndevice:  1\nserial:  1962042B\n"},
        SetCommandCase{"Contents",
                       {"contents", "--device", "all"},
                       "== 1962042B (FTDI device 1) ==\nLoader on FTDI device 1: serial "
                       "1962042B, version 0x0103\nimage: 1024 bytes"},
        SetCommandCase{"Erase", {"erase", "--device", "all"}, "1962042B  1       done"}),
    [](const auto& info) { return std::string(info.param.name); });

// With --json, standard output is one array of what each instrument's run prints; the table goes
// to standard error.
TEST_F(InstrumentRunsTest, JsonIsOneArray) {
  const testing::ToolOutcome outcome = Simulated({"contents", "--device", "all", "--json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(outcome.out)).array();
  ASSERT_EQ(array.size(), kInstruments) << outcome.out;
  EXPECT_EQ(array[2].toObject()["serial"].toString(), "1962042C");
  EXPECT_TRUE(array[2].toObject()["erased"].toBool());
  EXPECT_THAT(outcome.err, HasSubstr("1962042C  2       done"));
}

TEST_F(InstrumentRunsTest, EraseOnEveryInstrumentErasesEach) {
  ASSERT_EQ(Simulated(Load({"--device", "all"})).status, 0);
  ASSERT_EQ(Simulated({"erase", "--device", "all"}).status, 0);
  for (int k = 0; k < kInstruments; ++k)
    EXPECT_FALSE(Holds(k)) << k;
}

// A loader that hangs on one instrument holds up none of the others.
TEST_F(InstrumentRunsTest, AHungLoaderDelaysNoOther) {
  const testing::ToolOutcome outcome =
      Simulated(Load({"--device", "all"}), {"2:silent-after-bytes=600"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.out, MatchesRegex("(.|\n)*1962042C  2       failed    [0-9.]+ s  Load "
                                        "failed, 2 of 4 pages were written(.|\n)*"));
  EXPECT_TRUE(Holds(0));
  EXPECT_TRUE(Holds(1));
}

// The variables a set hands its runs, left in a user's environment, make no process a run of a
// set: --device and --report hold, and the stray token is named as ignored.
TEST_F(InstrumentRunsTest, VariablesOfARunOutsideOneAreIgnored) {
  struct Variable {
    const char* name;
    const char* value;
  };
  const Variable left[] = {{"VEMRAK2_RUN", "0123456789abcdef"},
                           {"VEMRAK2_INSTRUMENT", "0"},
                           {"VEMRAK2_INSTRUMENT_REPORT", "/nowhere.json"},
                           {"VEMRAK2_PROGRESS_FD", "1"}};
  for (const Variable& variable : left)
    ::setenv(variable.name, variable.value, 1);
  const testing::ToolOutcome outcome =
      Simulated(Load({"--device", "2", "--report", work_.Path("own.json")}));
  for (const Variable& variable : left)
    ::unsetenv(variable.name);
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.err, HasSubstr("VEMRAK2_RUN is set, but this is no run that vemrak2 started "
                                     "for an instrument set: it is ignored.\n"));
  EXPECT_EQ(Report("own.json")["result"].toString(), "verified");
  EXPECT_FALSE(Holds(0));
  EXPECT_TRUE(Holds(2));
}

}  // namespace
}  // namespace vemrak
