/*
 * Turns what a survey found about each FTDI device, and what the machine has installed, into the
 * lines 'vemrak2 doctor' prints. DeviceFindings opens with the device's names and then appends, in
 * order, the driver, USB access, port-taking programs and loader findings; each step may add facts
 * and problems that carry their fix command. AddLoader stays silent about a device that would not
 * open when an earlier step has already explained why, so one cause is not reported twice.
 * VerdictText closes the output with the first fully answering loader, or with advice that depends
 * on the problem count.
 */
#include "cli/device/doctor_findings.h"

#include <algorithm>

namespace vemrak::cli {
namespace {

using Access = ft::DeviceDescription::Access;

// Reloading the rules does not re-apply them to devices already plugged in; the trigger replays
// those devices' events, limited by the idVendor match.
const char kReloadRules[] =
    "sudo udevadm control --reload-rules && sudo udevadm trigger --attr-match=idVendor=0403";

std::string InstallRule() {
  return std::string("sudo cp packaging/") + kUdevRuleName +
         " /etc/udev/rules.d/ (from the source folder) && " + kReloadRules;
}

Finding Fact(std::string text) {
  return {Finding::Kind::kFact, std::move(text)};
}

// Builds the "WHAT; fix: COMMAND" shape that Finding documents: Problem("x", "y") reads "x; fix:
// y".
Finding Problem(const std::string& what, const std::string& fix) {
  return {Finding::Kind::kProblem, what + "; fix: " + fix};
}

// NamesText puts the index first, so everything after its first ", " is the other names. "0,
// serial:1962042A, usb:1-2" yields "serial:1962042A, usb:1-2"; a device known only by its index
// has no comma and gets the fallback.
std::string NamesWithoutIndex(const DeviceNames& names) {
  const std::string text = NamesText(names);
  const std::size_t comma = text.find(", ");
  return comma == std::string::npos ? "no other name known" : text.substr(comma + 2);
}

// "kill 4242" when one process is known, else what finds and ends the holders.
std::string EndHolders(const ft::DeviceDescription& description) {
  // A pid of 0 is a holder that could not be identified, so a single unnamed holder still falls
  // back to fuser on the tty.
  if (description.holders.size() == 1 && description.holders[0].pid != 0)
    return "kill " + std::to_string(description.holders[0].pid);
  return "sudo fuser -k /dev/" + description.tty;
}

// Returns early for no driver and for usbfs, so holder findings are made only under a serial
// driver.
void AddDriver(const DeviceReport& report, std::vector<Finding>& findings) {
  const ft::DeviceDescription& d = report.description;
  if (d.kernelDriver.empty()) {
    findings.push_back(Fact("kernel driver: none, so no serial port"));
    return;
  }
  // With usbfs as the kernel driver a user-space program owns the interface, so there is no tty to
  // name and the fix acts on the USB node instead.
  if (d.kernelDriver == "usbfs") {
    findings.push_back(Fact("kernel driver: usbfs, a program has claimed it through libusb"));
    findings.push_back(Problem("another program has claimed this chip through libusb",
                               "sudo fuser -k " + d.usbNode));
    return;
  }
  std::string text = "kernel driver: " + d.kernelDriver;
  if (!d.tty.empty())
    text += ", serial port /dev/" + d.tty +
            (d.holders.empty() ? ", not held" : ", held by " + HoldersText(d.holders));
  findings.push_back(Fact(text));
  if (!d.holders.empty())
    findings.push_back(Problem("/dev/" + d.tty + " is in use by " + HoldersText(d.holders) +
                                   ", so the loader leaves this chip alone",
                               "if this is the instrument, end that program: " + EndHolders(d)));
}

// kUnknown adds nothing and kAllowed adds one fact; only kDenied reaches the code after the
// switch, which picks the cause: the rule is not installed, the rule is installed but this device
// lacks its uaccess tag, or both are present and this session is outside what the rule admits.
void AddAccess(const DeviceReport& report, const DeskFacts& desk, std::vector<Finding>& findings) {
  const ft::DeviceDescription& d = report.description;
  const std::string node = d.usbNode.empty() ? std::string("its USB node") : d.usbNode;
  switch (d.usbAccess) {
    case Access::kUnknown:
      return;
    case Access::kAllowed:
      findings.push_back(Fact("USB access: this user may open " + node));
      return;
    case Access::kDenied:
      findings.push_back(Fact("USB access: this user may not open " + node));
      break;
  }
  if (desk.udevRule.empty())
    findings.push_back(Problem("no permission to open the chip, and the udev rule " +
                                   std::string(kUdevRuleName) + " that grants it is not installed",
                               InstallRule()));
  else if (d.udev.count("tag:uaccess") == 0)
    findings.push_back(Problem("no permission to open the chip: the udev rule " + desk.udevRule +
                                   " is installed but was not applied to it",
                               kReloadRules));
  else
    findings.push_back(Problem(
        "no permission to open the chip: the udev rule lets in the user at the seat and the "
        "plugdev group, and this session is neither",
        "sudo usermod -aG plugdev $USER, then log in again"));
}

void AddPortTakers(const DeviceReport& report, const DeskFacts& desk,
                   std::vector<Finding>& findings) {
  const std::map<std::string, std::string>& udev = report.description.udev;
  // The warning needs ModemManager present and some udev properties read for the device, since an
  // empty map means nothing is known. It is withheld only when ID_MM_DEVICE_IGNORE is exactly "1";
  // the fix installs the rule when it is missing, else reloads the rules.
  const auto ignored = udev.find("ID_MM_DEVICE_IGNORE");
  if (!desk.modemManager.empty() && !udev.empty() &&
      (ignored == udev.end() || ignored->second != "1"))
    findings.push_back(Problem(
        "ModemManager is installed and may probe this chip with modem commands (udev did not "
        "mark it ID_MM_DEVICE_IGNORE)",
        desk.udevRule.empty() ? InstallRule() : kReloadRules));
  // rfind with position 0 tests only whether a key starts with BRLTTY_, so any such property
  // counts as brltty having claimed the chip.
  const bool braille = std::any_of(udev.begin(), udev.end(), [](const auto& property) {
    return property.first.rfind("BRLTTY_", 0) == 0;
  });
  if (!desk.brltty.empty() && braille)
    findings.push_back(Problem("brltty is installed and takes this chip for a braille display",
                               "sudo apt-get remove brltty"));
}

void AddLoader(const DeviceReport& report, std::vector<Finding>& findings) {
  if (report.latencyMs)
    findings.push_back(Fact("latency timer: " + std::to_string(*report.latencyMs) + " ms"));
  // A set identityProblem means the greeting was answered but a later identity reply was not; the
  // fix names the device by index, because its serial may be unknown then.
  switch (report.state) {
    case DeviceState::kLoader:
      if (!report.identityProblem.empty()) {
        findings.push_back(
            Problem("the loader " + report.identityProblem,
                    "switch the instrument off and on, then: vemrak2 reset --device " +
                        std::to_string(report.index)));
        return;
      }
      findings.push_back(Fact("loader: serial " + report.identity.serial + ", version " +
                              report.identity.version));
      return;
    case DeviceState::kNoLoader:
      findings.push_back(
          Fact("loader: none answered the greeting (another device, or the "
               "instrument is not in loader mode)"));
      return;
    case DeviceState::kCannotOpen:
      // Each early return matches a case that AddDriver or AddAccess has already turned into a
      // problem: FT_DEVICE_BUSY with known holders, denied USB access, and a usbfs claim.
      if (report.openStatus == FT_DEVICE_BUSY && !report.description.holders.empty()) return;
      // Reported above already, with its own fix.
      if (report.description.usbAccess == Access::kDenied) return;
      if (report.description.kernelDriver == "usbfs") return;
      findings.push_back(Problem("it cannot be opened: " + report.openProblem,
                                 "unplug it, plug it in again, then: vemrak2 doctor"));
      return;
  }
}

}  // namespace

// The lines print in the order of these calls, and AddLoader's silent cases count on AddDriver and
// AddAccess having already added their problems.
std::vector<Finding> DeviceFindings(const DeviceReport& report, const DeskFacts& desk) {
  std::vector<Finding> findings = {
      Fact("FTDI device " + std::to_string(report.index) + ": " + NamesWithoutIndex(report.names))};
  AddDriver(report, findings);
  AddAccess(report, desk, findings);
  AddPortTakers(report, desk, findings);
  AddLoader(report, findings);
  return findings;
}

std::vector<Finding> DeskFindings(const DeskFacts& desk) {
  return {
      Fact(desk.udevRule.empty() ? std::string("udev rule ") + kUdevRuleName + ": not installed"
                                 : "udev rule: " + desk.udevRule),
      Fact(desk.modemManager.empty() ? "ModemManager: not installed"
                                     : "ModemManager: installed (" + desk.modemManager + ")"),
      Fact(desk.brltty.empty() ? "brltty: not installed"
                               : "brltty: installed (" + desk.brltty + ")"),
  };
}

int ReachableLoader(const std::vector<DeviceReport>& reports) {
  for (const DeviceReport& report : reports)
    if (report.state == DeviceState::kLoader && report.identityProblem.empty()) return report.index;
  return -1;
}

std::string VerdictText(const std::vector<DeviceReport>& reports, int problems) {
  const int index = ReachableLoader(reports);
  if (index >= 0) {
    // Indexes reports by the device index, which works because SurveyDevices fills reports in
    // index order starting from 0.
    const DeviceReport& report = reports[static_cast<std::size_t>(index)];
    const std::string name = report.names.loaderSerial.empty()
                                 ? std::to_string(index)
                                 : "serial:" + report.names.loaderSerial;
    return "verdict: a loader can be reached on FTDI device " + std::to_string(index) +
           " (--device " + name + ")";
  }
  // Zero problems with no reachable loader means nothing fixable was found on this machine, so the
  // advice turns to the instrument itself.
  if (problems == 0)
    return "verdict: no loader can be reached: no FTDI device answered as a loader; check that "
           "the instrument is switched on and its loader is running";
  return "verdict: no loader can be reached; fix the problems above";
}

}  // namespace vemrak::cli
