/*
 * Implements the devices, info, load, erase, reset and screen subcommands. Each registration
 * stores a callback that, once CLI11 picks the subcommand, sets `run` to a closure over the parsed
 * options. That closure later builds a Device, finds the loader with FindLoader, runs one
 * operation and turns each failure into a CommandFailure that gives its reason. Operations after
 * the search clear the recorded missing reply first, so only the operation's own missed replies
 * are reported.
 */
#include "cli/device_commands.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/device_messages.h"
#include "cli/device_selector.h"
#include "cli/file_io.h"
#include "cli/load_report.h"
#include "cli/loader_search.h"
#include "cli/progress_display.h"
#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/memory_programming.h"
#include "core/screen/bitmap_file.h"
#include "core/screen/screen_capture.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

// The driver, the port and the loader's command set for one run of a device command. The tool
// stops at the first reply that does not arrive and says which, where the window carries on.
struct Device {
  // Members are built in declaration order, so backend has installed its driver before link and
  // commands are constructed.
  explicit Device(const BackendChoice& choice) : backend(choice) {
    commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  }

  DeviceBackend backend;
  DeviceLink link;
  LoaderCommands commands{link};
};

// --device as given; checked by ParseDeviceSelector while the line is parsed.
using DeviceOption = std::optional<std::string>;

// The problem text is dropped: the --device validator has already rejected any text
// ParseDeviceSelector cannot parse.
std::optional<DeviceSelector> SelectorOf(const DeviceOption& option) {
  if (!option) return std::nullopt;
  std::string problem;
  return ParseDeviceSelector(*option, problem);
}

struct LoadOptions {
  DeviceOption device;
  std::vector<std::string> files;
};

struct ScreenOptions {
  DeviceOption device;
  std::string output;
};

// Switches the progress display to each transfer of a load as it starts.
class LoadProgress final : public LoadObserver {
 public:
  explicit LoadProgress(ProgressDisplay& display) : display_(display) {}
  // Only writing and reading back restart the display; other phases leave it as it is.
  void OnPhase(LoadPhase phase) override {
    if (phase == LoadPhase::kWrite) display_.Begin("Writing");
    if (phase == LoadPhase::kReadBack) display_.Begin("Reading back");
  }

 private:
  ProgressDisplay& display_;
};

std::string SerialText(const std::string& serial) {
  return serial.empty() ? "(none reported)" : serial;
}

void PrintLoader(const FoundLoader& loader) {
  std::cout << "Loader on FTDI device " << loader.index << ": serial "
            << SerialText(loader.identity.serial) << ", version " << loader.identity.version
            << "\n";
}

std::string StateText(const DeviceReport& report) {
  switch (report.state) {
    case DeviceState::kLoader:
      if (!report.identityProblem.empty()) return "loader, but it " + report.identityProblem;
      return "loader, serial " + SerialText(report.identity.serial) + ", version " +
             report.identity.version;
    case DeviceState::kNoLoader:
      return "no loader answered the greeting";
    case DeviceState::kCannotOpen:
      // A busy device whose holders are known names its tty and the holding processes; any other
      // open failure uses openProblem.
      if (report.openStatus == FT_DEVICE_BUSY && !report.description.holders.empty())
        return "in use by another program, left alone: /dev/" + report.description.tty +
               " is held by " + HoldersText(report.description.holders);
      return "cannot be opened: " + report.openProblem;
  }
  return {};
}

// "0: STATE; names: 0, serial:..., ftdi:..., usb:..."
std::string DeviceLine(const DeviceReport& report) {
  return std::to_string(report.index) + ": " + StateText(report) +
         "; names: " + NamesText(report.names);
}

int RunDevices(const BackendChoice& choice) {
  Device device(choice);
  const std::vector<DeviceReport> reports = SurveyDevices(device.link, device.commands);
  for (const DeviceReport& report : reports)
    std::cout << DeviceLine(report) << "\n";
  if (const std::string unseen = UnseenProcessesText(reports); !unseen.empty())
    std::cout << unseen << "\n";
  // A loader whose identity did not arrive is listed, and the listing does not count as complete.
  int status = kExitSuccess;
  // Each loader missing an identity reply gets its own line on stderr, after stdout is flushed so
  // the listing comes first; any such loader makes the exit status a failure.
  for (const DeviceReport& report : reports) {
    if (report.identityProblem.empty()) continue;
    std::cout << std::flush;
    std::cerr << "FTDI device " << report.index << ": the loader " << report.identityProblem << ": "
              << SilentLoaderAdvice() << "\n";
    status = kExitFailure;
  }
  return status;
}

int RunInfo(const BackendChoice& choice, const std::optional<DeviceSelector>& index) {
  Device device(choice);
  // FindLoader throws when no loader is reached or an identity reply is missing, so these lines
  // print only a complete identity.
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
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
  // Clears what FindLoader may have recorded, so FirstMissingReply below reflects only the erase.
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.Erase(loader.index);
  // An unreached port means the device was lost; ExplainLostLoader opens it again to tell whether
  // it no longer opens or no longer greets.
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  // Sent but with a missing reply means the end of the session went unconfirmed; missing and not
  // sent means the erase never went out; not sent with every reply present is a send failure.
  if (outcome.sent && missing)
    throw CommandFailure(
        "The erase was sent but the instrument did not confirm the session's end (" +
        ArrivedText(*missing) + "): " + SilentLoaderAdvice());
  if (missing) throw CommandFailure(NotSentText("erase", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("erase", loader.index));
  // Success means only that the command went out, since the loader does not confirm an erase.
  std::cout << "Sent the erase command to the loader (the loader does not confirm it).\n";
  return kExitSuccess;
}

int RunReset(const BackendChoice& choice, const std::optional<DeviceSelector>& index) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, index);
  PrintLoader(loader);
  MemoryProgramming programming(device.link, device.commands);
  device.commands.ForgetMissingReply();
  const CommandOutcome outcome = programming.ResetCommunication(loader.index);
  // Unlike erase, any missing reply counts as the reset not being sent.
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (const auto& missing = device.commands.FirstMissingReply())
    throw CommandFailure(NotSentText("reset", loader.index, *missing));
  if (!outcome.sent) throw CommandFailure(SendFailedText("reset", loader.index));
  std::cout << "Reset the loader's communication.\n";
  return kExitSuccess;
}

int RunScreen(const BackendChoice& choice, const ScreenOptions& options) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, SelectorOf(options.device));
  PrintLoader(loader);
  device.commands.ForgetMissingReply();
  // No picture with a missed reply means the loader went silent during the capture; no picture
  // without one is explained as a lost device.
  const std::optional<QImage> picture = CaptureScreen(device.link, device.commands, loader.index);
  const std::optional<MissingReply>& missing = device.commands.FirstMissingReply();
  if (!picture && missing)
    throw CommandFailure("No picture was saved: the loader on FTDI device " +
                         std::to_string(loader.index) + " did not answer " +
                         UnansweredText(*missing) + "; " + SilentLoaderAdvice());
  if (!picture) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  const QString name = BitmapFileName(QFile::decodeName(QByteArray::fromStdString(options.output)));
  SavePictureFile(*picture, name);
  std::cout << "Saved the screen as " << QFile::encodeName(name).toStdString() << " ("
            << picture->width() << "x" << picture->height() << " pixels).\n";
  return kExitSuccess;
}

// A file that cannot be read is reported before the instrument is touched.
void CheckReadable(const std::vector<std::string>& files) {
  for (const std::string& file : files)
    ReadFilePrefix(file, 0);
}

LoadOutcome LoadWithProgress(Device& device, int index, const std::vector<std::string>& files) {
  // The time comes from the backend's clock, so a simulated run shows the simulated instrument's
  // times.
  ProgressDisplay display(std::cout, StyleFor(STDOUT_FILENO), device.backend.Time());
  // Commands of their own, so that no gauge outlives this display.
  LoaderCommands commands(device.link);
  commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  commands.SetGauge(&display);
  LoadProgress progress(display);
  MemoryProgramming programming(device.link, commands);
  try {
    const LoadOutcome outcome = programming.LoadFiles(index, files, progress);
    display.End();
    return outcome;
  } catch (const rtl::EDivByZero&) {
    throw CommandFailure(
        "The loader gave a page size of 0 (or no answer when asked for it), so no image can "
        "be built and nothing was written: reset it with 'vemrak2 reset' or switch it off and on, "
        "then load again.");
  }
}

int RunLoad(const BackendChoice& choice, const LoadOptions& options) {
  CheckReadable(options.files);
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, SelectorOf(options.device));
  PrintLoader(loader);
  const LoadOutcome outcome = LoadWithProgress(device, loader.index, options.files);
  // kPortNotOpened gets the lost-loader explanation, kFailed its own details; any other status
  // counts as success.
  if (outcome.status == LoadOutcome::Status::kPortNotOpened)
    throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (outcome.status == LoadOutcome::Status::kFailed)
    throw CommandFailure(LoadFailureText(outcome, loader.index));
  std::cout << LoadSuccessText(outcome, options.files.size()) << "\n";
  return kExitSuccess;
}

// Footer for each device subcommand, since --simulate and --simulate-fault are options of the
// top-level app.
constexpr char kGlobalOptionsFooter[] =
    "The device commands also take the global options --simulate and --simulate-fault; see "
    "'vemrak2 --help'.";

CLI::App* AddDeviceCommand(CLI::App& app, const char* name, const char* description) {
  CLI::App* command = app.add_subcommand(name, description);
  command->footer(kGlobalOptionsFooter);
  return command;
}

void AddDeviceOption(CLI::App& command, DeviceOption& device) {
  command
      .add_option("--device", device,
                  "The device: its index as 'vemrak2 devices' lists them, serial:XXXX (the "
                  "instrument's serial number, S/N), ftdi:XXXX (the FTDI chip's USB serial "
                  "string) or usb:BUS-PORT.PORT (the USB socket); without it, the first device "
                  "whose loader answers")
      ->check(CLI::Validator(
          [](const std::string& text) {
            std::string problem;
            // An empty string accepts the text; otherwise the parse problem becomes the error
            // shown.
            return ParseDeviceSelector(text, problem) ? std::string() : problem;
          },
          "INDEX|serial:S/N|ftdi:SERIAL|usb:BUS-PORT"));
}

void AddDevices(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  CLI::App* command = AddDeviceCommand(
      app, "devices", "List the attached FTDI devices and whether a loader answers on each");
  // The callback only records what to run; the device is opened when the caller invokes run after
  // parsing, so choice must outlive run.
  command->callback([&run, &choice] { run = [&choice] { return RunDevices(choice); }; });
}

// info, erase and reset: a device to pick and nothing else.
void AddSimple(CLI::App& app, CommandRun& run, const BackendChoice& choice, const char* name,
               const char* description,
               int (*operation)(const BackendChoice&, const std::optional<DeviceSelector>&)) {
  // Shared by the option binding and both closures, so the storage outlives AddSimple.
  auto device = std::make_shared<DeviceOption>();
  CLI::App* command = AddDeviceCommand(app, name, description);
  AddDeviceOption(*command, *device);
  command->callback([&run, &choice, device, operation] {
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
                   "Picture file to write; \".bmp\" is added unless the name ends with it")
      ->required();
  command->callback([&run, &choice, options] {
    run = [&choice, options] { return RunScreen(choice, *options); };
  });
}

void AddLoad(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<LoadOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "load",
      "Build the memory image of program files, write it into the instrument, read it back and "
      "compare, then reset the loader's communication");
  AddDeviceOption(*command, options->device);
  command->add_option("files", options->files, "Program files (.swi), in image order")->required();
  command->callback(
      [&run, &choice, options] { run = [&choice, options] { return RunLoad(choice, *options); }; });
}

}  // namespace

void AddDeviceCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  AddDevices(app, run, choice);
  AddSimple(app, run, choice, "info", "Show the loader's serial number and version", RunInfo);
  AddLoad(app, run, choice);
  AddSimple(app, run, choice, "erase", "Erase the instrument's program memory, without asking",
            RunErase);
  AddSimple(app, run, choice, "reset", "Reset the loader's communication", RunReset);
  AddScreen(app, run, choice);
}

}  // namespace vemrak::cli
