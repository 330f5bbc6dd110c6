/*
 * Registers the device subcommands devices, info, erase, reset and screen, and implements what
 * they do. Each Add function keeps its parsed options in shared_ptrs captured by the parse
 * callback, which stores a deferred run into run. That run builds a Device from the backend
 * choice, finds a loader and acts on it; info and erase pass a set of several devices to
 * RunOnInstruments instead. Erase, reset and screen forget earlier missing replies before acting
 * and read the record afterwards. This tells a loader that stayed silent from a lost link or a
 * command that was not sent.
 */
#include "cli/commands/device_commands.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/instrument_runs.h"
#include "cli/device/device_messages.h"
#include "cli/device/device_selector.h"
#include "cli/device/device_session.h"
#include "cli/device/instrument_child.h"
#include "cli/device/loader_search.h"
#include "cli/input/file_io.h"
#include "cli/output/output_target.h"
#include "cli/output/run_record.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/memory_programming.h"
#include "core/screen/bitmap_file.h"
#include "core/screen/screen_capture.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

struct ScreenOptions {
  DeviceOption device;
  std::string output;
};

// One line of state for a device: a loader with its serial and version, or what went wrong. A busy
// port with known holders names the processes that hold its tty.
std::string StateText(const DeviceReport& report) {
  switch (report.state) {
    case DeviceState::kLoader:
      if (!report.identityProblem.empty()) return "loader, but it " + report.identityProblem;
      return "loader, serial " + SerialText(report.identity.serial) + ", version " +
             report.identity.version;
    case DeviceState::kNoLoader:
      return "no loader answered the greeting";
    case DeviceState::kCannotOpen:
      if (report.openStatus == FT_DEVICE_BUSY && !report.description.holders.empty())
        return "in use by another program, left alone: /dev/" + report.description.tty +
               " is held by " + HoldersText(report.description.holders);
      return "cannot be opened: " + report.openProblem;
  }
  // Reached only for a state value outside the three cases.
  return {};
}

// "0: STATE; names: 0, serial:..., ftdi:..., usb:..."
std::string DeviceLine(const DeviceReport& report) {
  return std::to_string(report.index) + ": " + StateText(report) +
         "; names: " + NamesText(report.names);
}

// The names for --device that are known, and who holds the device's serial port.
void AddNamesJson(const DeviceReport& report, QJsonObject& json) {
  json["names"] = DeviceNamesJson(report.names);
  if (!report.description.tty.empty())
    json["tty"] = QString::fromStdString("/dev/" + report.description.tty);
  if (report.description.holders.empty()) return;
  QJsonArray holders;
  for (const ft::Process& process : report.description.holders)
    holders.append(
        QJsonObject{{"pid", process.pid}, {"name", QString::fromStdString(process.name)}});
  json["holders"] = holders;
}

QJsonObject DeviceJson(const DeviceReport& report) {
  // Indexed by the DeviceState value, so the array's order has to follow the enum's: loader,
  // no-loader, cannot-open.
  static const char* const kStates[] = {"loader", "no-loader", "cannot-open"};
  QJsonObject json{{"index", report.index}, {"state", kStates[static_cast<int>(report.state)]}};
  if (report.state == DeviceState::kLoader && report.identityProblem.empty()) {
    json["serial"] = QString::fromStdString(report.identity.serial);
    json["version"] = QString::fromStdString(report.identity.version);
  }
  // An identity problem and an open problem share the key "problem". When both are set, the open
  // problem replaces the other.
  if (!report.identityProblem.empty())
    json["problem"] = QString::fromStdString("the loader " + report.identityProblem);
  if (!report.openProblem.empty()) json["problem"] = QString::fromStdString(report.openProblem);
  AddNamesJson(report, json);
  return json;
}

int RunDevices(const BackendChoice& choice, bool json) {
  Device device(choice);
  const std::vector<DeviceReport> reports = SurveyDevices(device.link, device.commands);
  QJsonArray list;
  // In JSON mode every report goes into one array, printed once, so the output is a single
  // document.
  for (const DeviceReport& report : reports) {
    if (json)
      list.append(DeviceJson(report));
    else
      std::cout << DeviceLine(report) << "\n";
  }
  if (json) std::cout << QJsonDocument(list).toJson().toStdString();
  if (const std::string unseen = UnseenProcessesText(reports); !json && !unseen.empty())
    std::cout << unseen << "\n";
  // A loader whose identity did not arrive is listed, and the listing does not count as complete.
  int status = kExitSuccess;
  // Each loader without a usable identity prints an error, and any one of them makes the exit
  // status a failure, once the whole listing is out.
  for (const DeviceReport& report : reports) {
    if (report.identityProblem.empty()) continue;
    // Standard output is flushed so that the listing comes before the error lines.
    std::cout << std::flush;
    std::cerr << "FTDI device " << report.index << ": the loader " << report.identityProblem << ": "
              << SilentLoaderAdvice() << "\n";
    status = kExitFailure;
  }
  return status;
}

int RunInfo(const BackendChoice& choice, const std::optional<DeviceSelector>& index, bool json) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  // The JSON carries the serial as received; the text form passes it through SerialText.
  if (json) {
    const QJsonObject object{{"device", loader.index},
                             {"serial", QString::fromStdString(loader.identity.serial)},
                             {"version", QString::fromStdString(loader.identity.version)}};
    std::cout << QJsonDocument(object).toJson().toStdString();
    return kExitSuccess;
  }
  std::cout << "device:  " << loader.index << "\n"
            << "serial:  " << SerialText(loader.identity.serial) << "\n"
            << "version: " << loader.identity.version << "\n";
  return kExitSuccess;
}

int RunErase(const BackendChoice& choice, const std::optional<DeviceSelector>& index) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  PrintLoader(loader);
  MemoryProgramming programming(device.link, device.commands);
  // Forgotten before the command, so that FirstMissingReply afterwards names only what this erase
  // left unanswered.
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.Erase(loader.index);
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  // A missing reply after the erase was sent is told apart from one before sending, because the
  // erase may already have run. Only the latter counts as not sent.
  if (outcome.sent && missing)
    throw CommandFailure(
        "The erase was sent but the instrument did not confirm the session's end (" +
        ArrivedText(*missing) + "): " + SilentLoaderAdvice());
  if (missing) throw CommandFailure(NotSentText("erase", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("erase", loader.index));
  std::cout << "Sent the erase command to the loader (the loader does not confirm it).\n";
  return kExitSuccess;
}

int RunReset(const BackendChoice& choice, const std::optional<DeviceSelector>& index) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  PrintLoader(loader);
  MemoryProgramming programming(device.link, device.commands);
  // As in erase, but here any missing reply counts as the reset not being sent.
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.ResetCommunication(loader.index);
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (const auto& missing = device.commands.FirstMissingReply())
    throw CommandFailure(NotSentText("reset", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("reset", loader.index));
  std::cout << "Reset the loader's communication.\n";
  return kExitSuccess;
}

// Where the screen goes: standard output, or the name with ".bmp" added unless it ends with it.
std::string ScreenFileName(const std::string& output) {
  // "-" stays as it is. A file name is decoded and re-encoded with QFile's file-name encoding
  // around BitmapFileName.
  if (IsStandardOutput(output)) return output;
  return QFile::encodeName(BitmapFileName(QFile::decodeName(QByteArray::fromStdString(output))))
      .toStdString();
}

int RunScreen(const BackendChoice& choice, const ScreenOptions& options) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, SelectorOf(options.device));
  // With the picture on standard output, the reports go beside it.
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  PrintLoader(loader, report);
  device.commands.ForgetMissingReply();
  // The capture is judged afterwards. No picture and a missing reply mean the loader went silent,
  // while no picture without one is explained as a lost loader.
  const std::optional<QImage> picture = CaptureScreen(device.link, device.commands, loader.index);
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  if (!picture && missing)
    throw CommandFailure("No picture was saved: the loader on FTDI device " +
                         std::to_string(loader.index) + " " + NoAnswerText(*missing) + "; " +
                         SilentLoaderAdvice());
  if (!picture) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  const QByteArray bytes = EncodeBitmap(*picture);
  const std::string name = ScreenFileName(options.output);
  WriteOutput(name, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                              static_cast<std::size_t>(bytes.size())));
  // The messages use the name with the ".bmp" that ScreenFileName may have added.
  if (IsStandardOutput(name))
    report << "Wrote the screen to standard output (" << picture->width() << "x"
           << picture->height() << " pixels).\n";
  else
    report << "Saved the screen as " << name << " (" << picture->width() << "x" << picture->height()
           << " pixels).\n";
  return kExitSuccess;
}

void AddJsonFlag(CLI::App& command, bool& json) {
  command.add_flag("--json", json, "Print one JSON document instead of the text");
}

void AddDevices(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  // Shared, so the flag's storage outlives AddDevices and reaches the deferred run.
  auto json = std::make_shared<bool>(false);
  CLI::App* command = AddDeviceCommand(
      app, "devices", "List the attached FTDI devices and whether a loader answers on each");
  AddJsonFlag(*command, *json);
  command->callback(
      [&run, &choice, json] { run = [&choice, json] { return RunDevices(choice, *json); }; });
}

void AddInfo(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto devices = std::make_shared<DeviceSet>();
  auto json = std::make_shared<bool>(false);
  CLI::App* command = AddDeviceCommand(app, "info", "Show the loader's serial number and version");
  AddDeviceSetOption(*command, *devices);
  AddJsonFlag(*command, *json);
  command->callback([&run, &choice, devices, json] {
    // Several devices go to RunOnInstruments under the command's name, and a single one runs
    // RunInfo directly.
    if (SeveralDevices(*devices)) {
      run = [&choice, devices, json] {
        return RunOnInstruments(choice, {"info", *devices, {}, false, true, *json});
      };
      return;
    }
    run = [&choice, devices, json] {
      return RunInfo(choice, SelectorOf(OneDevice(*devices)), *json);
    };
  });
}

// erase and reset: a device to pick and nothing else; erase also takes a set of instruments.
void AddSimple(CLI::App& app, CommandRun& run, const BackendChoice& choice, const char* name,
               const char* description,
               int (*operation)(const BackendChoice&, const std::optional<DeviceSelector>&),
               bool onSets) {
  auto device = std::make_shared<DeviceOption>();
  auto devices = std::make_shared<DeviceSet>();
  CLI::App* command = AddDeviceCommand(app, name, description);
  // Only erase, with onSets, takes a set of devices; reset takes a single --device.
  if (onSets)
    AddDeviceSetOption(*command, *devices);
  else
    AddDeviceOption(*command, *device);
  // name is kept as a pointer, and AddDeviceCommands passes string literals for it.
  command->callback([&run, &choice, device, devices, operation, name] {
    if (SeveralDevices(*devices)) {
      run = [&choice, devices, name] {
        return RunOnInstruments(choice, {name, *devices, {}, false, false});
      };
      return;
    }
    // With a set that names devices, or when ThisInstrumentChild() holds, the one device comes
    // from the set. Otherwise the --device option is used as parsed.
    if (!devices->names.empty() || ThisInstrumentChild()) *device = OneDevice(*devices);
    run = [&choice, device, operation] { return operation(choice, SelectorOf(*device)); };
  });
}

void AddScreen(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<ScreenOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "screen", "Capture the instrument's screen into a BMP picture of 10x10 pixels per dot");
  AddDeviceOption(*command, options->device);
  command
      ->add_option("-o,--output", options->output,
                   "Picture file to write; \".bmp\" is added unless the name ends with it; \"-\" "
                   "for standard output")
      ->required()
      ->check(CLI::Validator(
          [](std::string& output) { return OutputProblem(ScreenFileName(output)); }, "FILE"));
  command->callback([&run, &choice, options] {
    run = [&choice, options] { return RunScreen(choice, *options); };
  });
}

}  // namespace

// Every device command writes into the same run, and the callback of the subcommand that was
// parsed is the one that sets it.
void AddDeviceCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  AddDevices(app, run, choice);
  AddInfo(app, run, choice);
  AddSimple(app, run, choice, "erase", "Erase the instrument's program memory, without asking",
            RunErase, true);
  AddSimple(app, run, choice, "reset", "Reset the loader's communication", RunReset, false);
  AddScreen(app, run, choice);
}

}  // namespace vemrak::cli
