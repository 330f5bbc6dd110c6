#include "cli/device_commands.h"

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

#include "cli/device_messages.h"
#include "cli/device_session.h"
#include "cli/file_io.h"
#include "cli/loader_search.h"
#include "cli/output_target.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/memory_programming.h"
#include "core/screen/bitmap_file.h"
#include "core/screen/screen_capture.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

struct ScreenOptions {
  std::optional<int> device;
  std::string output;
};

std::string DeviceLine(const DeviceReport& report) {
  const std::string index = std::to_string(report.index) + ": ";
  switch (report.state) {
    case DeviceState::kLoader:
      if (!report.identityProblem.empty())
        return index + "loader, but it " + report.identityProblem;
      return index + "loader, serial " + SerialText(report.identity.serial) + ", version " +
             report.identity.version;
    case DeviceState::kNoLoader:
      return index + "no loader answered the greeting";
    case DeviceState::kCannotOpen:
      return index + "cannot be opened: " + report.openProblem;
  }
  return index;
}

QJsonObject DeviceJson(const DeviceReport& report) {
  static const char* const kStates[] = {"loader", "no-loader", "cannot-open"};
  QJsonObject json{{"index", report.index}, {"state", kStates[static_cast<int>(report.state)]}};
  if (report.state == DeviceState::kLoader && report.identityProblem.empty()) {
    json["serial"] = QString::fromStdString(report.identity.serial);
    json["version"] = QString::fromStdString(report.identity.version);
  }
  if (!report.identityProblem.empty())
    json["problem"] = QString::fromStdString("the loader " + report.identityProblem);
  if (!report.openProblem.empty()) json["problem"] = QString::fromStdString(report.openProblem);
  return json;
}

int RunDevices(const BackendChoice& choice, bool json) {
  Device device(choice);
  const std::vector<DeviceReport> reports = SurveyDevices(device.link, device.commands);
  QJsonArray list;
  for (const DeviceReport& report : reports) {
    if (json)
      list.append(DeviceJson(report));
    else
      std::cout << DeviceLine(report) << "\n";
  }
  if (json) std::cout << QJsonDocument(list).toJson().toStdString();
  // A loader whose identity did not arrive is listed, and the listing does not count as complete.
  int status = kExitSuccess;
  for (const DeviceReport& report : reports) {
    if (report.identityProblem.empty()) continue;
    std::cout << std::flush;
    std::cerr << "FTDI device " << report.index << ": the loader " << report.identityProblem << ": "
              << SilentLoaderAdvice() << "\n";
    status = kExitFailure;
  }
  return status;
}

int RunInfo(const BackendChoice& choice, std::optional<int> index, bool json) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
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

int RunErase(const BackendChoice& choice, std::optional<int> index) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  PrintLoader(loader);
  MemoryProgramming programming(device.link, device.commands);
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.Erase(loader.index);
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  if (outcome.sent && missing)
    throw CommandFailure(
        "The erase was sent but the instrument did not confirm the session's end (" +
        ArrivedText(*missing) + "): " + SilentLoaderAdvice());
  if (missing) throw CommandFailure(NotSentText("erase", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("erase", loader.index));
  std::cout << "Sent the erase command to the loader (the loader does not confirm it).\n";
  return kExitSuccess;
}

int RunReset(const BackendChoice& choice, std::optional<int> index) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  PrintLoader(loader);
  MemoryProgramming programming(device.link, device.commands);
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.ResetCommunication(loader.index);
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (const auto& missing = device.commands.FirstMissingReply())
    throw CommandFailure(NotSentText("reset", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("reset", loader.index));
  std::cout << "Reset the loader's communication.\n";
  return kExitSuccess;
}

int RunScreen(const BackendChoice& choice, const ScreenOptions& options) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, options.device);
  // With the picture on standard output, the reports go beside it.
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  PrintLoader(loader, report);
  device.commands.ForgetMissingReply();
  const std::optional<QImage> picture = CaptureScreen(device.link, device.commands, loader.index);
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  if (!picture && missing)
    throw CommandFailure("No picture was saved: the loader on FTDI device " +
                         std::to_string(loader.index) + " did not answer " +
                         UnansweredText(*missing) + "; " + SilentLoaderAdvice());
  if (!picture) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (IsStandardOutput(options.output)) {
    const QByteArray bytes = EncodeBitmap(*picture);
    WriteOutput(options.output, std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                          static_cast<std::size_t>(bytes.size())));
    report << "Wrote the screen to standard output (" << picture->width() << "x"
           << picture->height() << " pixels).\n";
    return kExitSuccess;
  }
  const QString name = BitmapFileName(QFile::decodeName(QByteArray::fromStdString(options.output)));
  SavePictureFile(*picture, name);
  std::cout << "Saved the screen as " << QFile::encodeName(name).toStdString() << " ("
            << picture->width() << "x" << picture->height() << " pixels).\n";
  return kExitSuccess;
}

void AddJsonFlag(CLI::App& command, bool& json) {
  command.add_flag("--json", json, "Print one JSON document instead of the text");
}

void AddDevices(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto json = std::make_shared<bool>(false);
  CLI::App* command = AddDeviceCommand(
      app, "devices", "List the attached FTDI devices and whether a loader answers on each");
  AddJsonFlag(*command, *json);
  command->callback(
      [&run, &choice, json] { run = [&choice, json] { return RunDevices(choice, *json); }; });
}

void AddInfo(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto device = std::make_shared<std::optional<int>>();
  auto json = std::make_shared<bool>(false);
  CLI::App* command = AddDeviceCommand(app, "info", "Show the loader's serial number and version");
  AddDeviceOption(*command, *device);
  AddJsonFlag(*command, *json);
  command->callback([&run, &choice, device, json] {
    run = [&choice, device, json] { return RunInfo(choice, *device, *json); };
  });
}

// erase and reset: a device to pick and nothing else.
void AddSimple(CLI::App& app, CommandRun& run, const BackendChoice& choice, const char* name,
               const char* description,
               int (*operation)(const BackendChoice&, std::optional<int>)) {
  auto device = std::make_shared<std::optional<int>>();
  CLI::App* command = AddDeviceCommand(app, name, description);
  AddDeviceOption(*command, *device);
  command->callback([&run, &choice, device, operation] {
    run = [&choice, device, operation] { return operation(choice, *device); };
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
      ->required();
  command->callback([&run, &choice, options] {
    run = [&choice, options] { return RunScreen(choice, *options); };
  });
}

}  // namespace

void AddDeviceCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  AddDevices(app, run, choice);
  AddInfo(app, run, choice);
  AddSimple(app, run, choice, "erase", "Erase the instrument's program memory, without asking",
            RunErase);
  AddSimple(app, run, choice, "reset", "Reset the loader's communication", RunReset);
  AddScreen(app, run, choice);
}

}  // namespace vemrak::cli
