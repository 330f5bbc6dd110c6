/*
 * Runs the doctor check. It opens the chosen backend and surveys every device over a link whose
 * loader commands stop at a missing reply. It then prints each device's findings, the machine's
 * own findings, any processes it could not see and a verdict. Problems are counted while they are
 * printed, so the verdict can use the count. The exit status rests only on whether some report
 * holds a reachable loader.
 */
#include "cli/commands/doctor_command.h"

#include <iostream>
#include <string>
#include <vector>

#include "cli/device/doctor_findings.h"
#include "cli/device/loader_search.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "platform/desk_facts.h"

namespace vemrak::cli {
namespace {

// Problems go out indented under their device, "problem: " first, so that they stand out.
void Print(const std::vector<Finding>& findings, int& problems) {
  // The first finding of a device goes flush left, as its heading. Later ones are indented under
  // it, and each problem adds one to the shared count.
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const Finding& finding = findings[i];
    const char* indent = i == 0 ? "" : "  ";
    if (finding.kind == Finding::Kind::kProblem) {
      ++problems;
      std::cout << indent << "problem: " << finding.text << "\n";
    } else {
      std::cout << indent << finding.text << "\n";
    }
  }
}

int RunDoctor(const BackendChoice& choice) {
  DeviceBackend backend(choice);
  DeviceLink link;
  LoaderCommands commands(link);
  commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  const std::vector<DeviceReport> reports = SurveyDevices(link, commands);
  const DeskFacts desk = ReadDeskFacts();
  int problems = 0;
  for (const DeviceReport& report : reports)
    Print(DeviceFindings(report, desk), problems);
  for (const Finding& finding : DeskFindings(desk))
    std::cout << finding.text << "\n";
  if (const std::string unseen = UnseenProcessesText(reports); !unseen.empty())
    std::cout << unseen << "\n";
  std::cout << VerdictText(reports, problems) << "\n";
  // Any non-negative result from ReachableLoader means success, however many problems were
  // printed.
  return ReachableLoader(reports) >= 0 ? kExitSuccess : kExitFailure;
}

}  // namespace

void AddDoctorCommand(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  CLI::App* command = app.add_subcommand(
      "doctor",
      "Check every FTDI device and this machine: permissions, drivers, programs holding serial "
      "ports, whether a loader answers; each problem with the command that fixes it. Exit status "
      "0 when a loader can be reached");
  // The callback only stores the work in `run`. `choice` is captured by reference, so it must
  // outlive the stored work and is read only when that work runs.
  command->callback([&run, &choice] { run = [&choice] { return RunDoctor(choice); }; });
}

}  // namespace vemrak::cli
