/*
 * Tests the diagnosis that turns a DeviceReport and the DeskFacts of the machine into Findings.
 * Each report starts from the healthy chip built by Chip, and the helpers below change one aspect
 * at a time (access, holders, udev properties or driver) before DeviceFindings is asked for
 * problems. Every problem must be a single line ending in "; fix: " and a command. ReachableLoader
 * and VerdictText pick the loader to use, and UnseenProcessesText reports processes whose open
 * files could not be read.
 */
#include "cli/device/doctor_findings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vemrak::cli {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Access = ft::DeviceDescription::Access;

// An FT232 at 1-2 bound to ftdi_sio with ttyUSB0, which this user may open, marked by our rule.
DeviceReport Chip() {
  DeviceReport report;
  report.index = 0;
  report.description.usbPort = "1-2";
  report.description.chipSerial = "A10K3Q7Z";
  report.description.kernelDriver = "ftdi_sio";
  report.description.tty = "ttyUSB0";
  report.description.usbNode = "/dev/bus/usb/001/004";
  report.description.usbAccess = Access::kAllowed;
  // The cases below remove these two properties: without tag:uaccess the rule counts as not
  // applied, and without ID_MM_DEVICE_IGNORE ModemManager is reported.
  report.description.udev = {{"ID_MM_DEVICE_IGNORE", "1"}, {"tag:uaccess", "1"}};
  // Names are made without a loader serial here; Loader recomputes them once the serial is known.
  report.names = NamesOf(0, report.description, "");
  return report;
}

// Turns a report into one where a loader answered: loader state, serial and version, and a latency
// of 1 ms, which the healthy listing prints.
DeviceReport Loader(DeviceReport report) {
  report.state = DeviceState::kLoader;
  report.identity = {"1962042A", "0x0103"};
  report.latencyMs = 1;
  report.names = NamesOf(report.index, report.description, "1962042A");
  return report;
}

DeskFacts Desk() {
  // The three facts are the installed udev rule, the ModemManager program and the brltty program;
  // an empty path means that item is not installed.
  return {"/usr/lib/udev/rules.d/60-vemrak2-ftdi.rules", "/usr/sbin/ModemManager", ""};
}

// Keeps only the texts of problem findings and drops the informational lines.
std::vector<std::string> Problems(const std::vector<Finding>& findings) {
  std::vector<std::string> problems;
  for (const Finding& finding : findings)
    if (finding.kind == Finding::Kind::kProblem) problems.push_back(finding.text);
  return problems;
}

TEST(DoctorFindings, AHealthyLoaderHasNoProblems) {
  const std::vector<Finding> findings = DeviceFindings(Loader(Chip()), Desk());
  EXPECT_TRUE(Problems(findings).empty());
  std::vector<std::string> texts;
  for (const Finding& finding : findings)
    texts.push_back(finding.text);
  // A healthy loader yields five informational lines in this order: names, kernel driver, USB
  // access, latency timer and loader identity.
  EXPECT_THAT(texts, ElementsAre("FTDI device 0: serial:1962042A, ftdi:A10K3Q7Z, usb:1-2",
                                 "kernel driver: ftdi_sio, serial port /dev/ttyUSB0, not held",
                                 "USB access: this user may open /dev/bus/usb/001/004",
                                 "latency timer: 1 ms", "loader: serial 1962042A, version 0x0103"));
}

struct ProblemCase {
  const char* name;
  DeviceReport report;
  DeskFacts desk;
  std::string what;  // in the one problem expected
  std::string fix;   // the command after "fix: "
};

void PrintTo(const ProblemCase& c, std::ostream* out) {
  *out << c.name;
}

// Access is denied. With ruleApplied false, the uaccess tag is also removed, which is how the
// findings tell a rule that did not apply from a session that is not allowed.
DeviceReport Denied(DeviceReport report, bool ruleApplied) {
  report.description.usbAccess = Access::kDenied;
  if (!ruleApplied) report.description.udev.erase("tag:uaccess");
  report.state = DeviceState::kCannotOpen;
  report.openStatus = FT_ACCESS_DENIED;
  return report;
}

DeviceReport Held(DeviceReport report, std::vector<ft::Process> holders) {
  report.description.holders = std::move(holders);
  report.state = DeviceState::kCannotOpen;
  report.openStatus = FT_DEVICE_BUSY;
  return report;
}

// Replaces the whole udev property map, so any property not given is absent.
DeviceReport Udev(DeviceReport report, std::map<std::string, std::string> udev) {
  report.description.udev = std::move(udev);
  return report;
}

// Describes a device bound to usbfs with no serial port, busy and carrying an open problem text.
DeviceReport Claimed(DeviceReport report) {
  report.description.kernelDriver = "usbfs";
  report.description.tty.clear();
  report.state = DeviceState::kCannotOpen;
  report.openStatus = FT_DEVICE_BUSY;
  report.openProblem = "in use by another program";
  return report;
}

class DoctorProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(DoctorProblems, EachProblemIsOneLineWithTheCommandThatFixesIt) {
  const ProblemCase& c = GetParam();
  const std::vector<std::string> problems = Problems(DeviceFindings(c.report, c.desk));
  // Each case must raise exactly one problem; every other check must stay quiet.
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_THAT(problems[0], HasSubstr(c.what));
  const std::size_t fix = problems[0].find("; fix: ");
  ASSERT_NE(fix, std::string::npos);
  // 7 is the length of "; fix: ", so the rest of the line is the fix command alone.
  EXPECT_EQ(problems[0].substr(fix + 7), c.fix);
  EXPECT_EQ(problems[0].find('\n'), std::string::npos);
}

const char kReload[] =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --attr-match=idVendor=0403";

// NoRule and RuleNotApplied differ only in the desk: with no rule installed, the fix copies the
// rule first and then reloads. A single holder is ended by its pid, but a holder that could not be
// identified (pid 0, no name) makes the fix end every holder of the serial port. A device claimed
// through usbfs names the USB node instead of a tty.
INSTANTIATE_TEST_SUITE_P(
    Desks, DoctorProblems,
    ::testing::Values(
        ProblemCase{"NoRule",
                    Denied(Chip(), false),
                    {"", "", ""},
                    "is not installed",
                    std::string("sudo cp packaging/60-vemrak2-ftdi.rules /etc/udev/rules.d/ (from "
                                "the source folder) && ") +
                        kReload},
        ProblemCase{"RuleNotApplied", Denied(Chip(), false), Desk(),
                    "installed but was not applied", kReload},
        ProblemCase{"NotAtTheSeat", Denied(Chip(), true), Desk(), "this session is neither",
                    "sudo usermod -aG plugdev $USER, then log in again"},
        ProblemCase{"HeldByOne", Held(Chip(), {{4242, "gpslogger"}}), Desk(),
                    "/dev/ttyUSB0 is in use by gpslogger (pid 4242)",
                    "if this is the instrument, end that program: kill 4242"},
        ProblemCase{"HeldBySeveral", Held(Chip(), {{4242, "gpslogger"}, {0, ""}}), Desk(),
                    "gpslogger (pid 4242), a program that could not be identified",
                    "if this is the instrument, end that program: sudo fuser -k /dev/ttyUSB0"},
        ProblemCase{"ModemManagerNotKeptOff", Loader(Udev(Chip(), {{"tag:uaccess", "1"}})), Desk(),
                    "ModemManager is installed", kReload},
        ProblemCase{
            "Brltty",
            Loader(Udev(Chip(), {{"ID_MM_DEVICE_IGNORE", "1"}, {"BRLTTY_BRAILLE_DRIVER", "fs"}})),
            {"/etc/udev/rules.d/60-vemrak2-ftdi.rules", "", "/usr/bin/brltty"},
            "brltty is installed",
            "sudo apt-get remove brltty"},
        ProblemCase{"ClaimedThroughLibusb", Claimed(Chip()), Desk(), "through libusb",
                    "sudo fuser -k /dev/bus/usb/001/004"}),
    [](const ::testing::TestParamInfo<ProblemCase>& info) { return std::string(info.param.name); });

TEST(DoctorFindings, ProgramsThatAreNotInstalledAreNoProblem) {
  // A brltty property on the device is no problem when the desk shows brltty is not installed. The
  // ModemManager path is empty as well.
  const DeviceReport report = Loader(Udev(Chip(), {{"BRLTTY_BRAILLE_DRIVER", "fs"}}));
  EXPECT_TRUE(Problems(DeviceFindings(report, {Desk().udevRule, "", ""})).empty());
}

TEST(DoctorVerdict, NamesTheReachableLoaderOrSaysNone) {
  DeviceReport foreign = Held(Chip(), {{4242, "gpslogger"}});
  DeviceReport instrument = Loader(Chip());
  instrument.index = 1;
  instrument.names = NamesOf(1, instrument.description, "1962042A");
  // ReachableLoader returns the index field of a report in the loader state, here 1, and -1 when
  // no report qualifies.
  EXPECT_EQ(ReachableLoader({foreign, instrument}), 1);
  EXPECT_EQ(VerdictText({foreign, instrument}, 1),
            "verdict: a loader can be reached on FTDI device 1 (--device serial:1962042A)");
  EXPECT_EQ(ReachableLoader({foreign}), -1);
  EXPECT_EQ(VerdictText({foreign}, 1), "verdict: no loader can be reached; fix the problems above");
  // A loader that answered but whose identity problem is set does not count as reachable.
  instrument.identityProblem = "answered the greeting but not the version request";
  EXPECT_EQ(ReachableLoader({instrument}), -1);
}

TEST(UnseenProcesses, NamesTheFirstFewAndCountsTheRest) {
  DeviceReport chip = Chip();
  // With no uninspected processes, the text is empty.
  EXPECT_EQ(UnseenProcessesText({chip}), "");
  chip.description.uninspected = {{1, "systemd"}};
  EXPECT_THAT(UnseenProcessesText({chip}),
              ::testing::StartsWith("The open files of 1 process of other users could not be "
                                    "read (systemd (pid 1)); a serial port"));
  for (int pid = 2; pid <= 6; ++pid)
    chip.description.uninspected.push_back({pid, "p" + std::to_string(pid)});
  // Counts add up over the reports: the plain Chip contributes none and the other contributes six.
  // Four are named and the remaining 6 − 4 = 2 are counted.
  EXPECT_THAT(UnseenProcessesText({Chip(), chip}),
              HasSubstr("6 processes of other users could not be read (systemd (pid 1), p2 (pid "
                        "2), p3 (pid 3), p4 (pid 4) and 2 more)"));
}

}  // namespace
}  // namespace vemrak::cli
