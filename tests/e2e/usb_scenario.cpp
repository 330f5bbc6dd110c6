// vemrak2-e2e-scenario: one pass of everything the loader does with an instrument (poll with
// identity, load with verify, erase checked by reading back, a second smaller load, reset, screen
// capture) over the FTDI chips of this machine (--usb), or over the simulated instrument in this
// process (--simulated). The end-to-end test runs it both ways and compares the picture captured,
// so the USB path must give exactly what the simulation gives.
#include <CLI/CLI.hpp>
#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/poll/device_poll.h"
#include "core/programming/memory_programming.h"
#include "core/screen/bitmap_file.h"
#include "core/screen/screen_capture.h"
#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "platform/libftdi/ftdi_backend.h"
#include "platform/libftdi/libftdi_bus.h"
#include "sim/sim_backend.h"
#include "sim/simulated_loader.h"

namespace {

using vemrak::LoadOutcome;

// Seed handed to the simulated loader when it is added.
constexpr std::uint32_t kSimulatedSeed = 1;

struct Options {
  bool simulated = false;
  // The loader's device index; the devices before it are other programs' and must be skipped.
  int loaderIndex = 0;
  // Empty means no memory file is written after the simulated run.
  std::string memoryOut;
  std::string picture;
  // Program files; the first is also loaded again alone after the erase, so at least one is
  // needed.
  std::vector<std::string> files;
};

// Keeps what the poll tells its view so CheckPoll can compare it afterwards.
class RecordedView final : public vemrak::PollView {
 public:
  void SetOperationsEnabled(bool enabled) override { operationsEnabled = enabled; }
  void SetVersionText(const std::string& text) override { version = text; }
  void SetSerialText(const std::string& text) override { serial = text; }

  bool operationsEnabled = false;
  std::string version;
  std::string serial;
};

// Members are built in declaration order, so link exists before commands, poll and programming
// take it; moving link below them would hand them an unbuilt link.
struct Loader {
  int index = 0;
  vemrak::DeviceLink link;
  vemrak::LoaderCommands commands{link};
  vemrak::DevicePoll poll{link, commands};
  vemrak::MemoryProgramming programming{link, commands};
};

// Prints one line per step and counts the failures.
class Report {
 public:
  // Times each step from the previous one, or from the Report's creation, prints one line flushed
  // at once so it keeps its place among the driver's lines, and returns ok so a caller can stop
  // after a failure.
  bool Step(const std::string& name, bool ok, const std::string& detail) {
    const auto now = std::chrono::steady_clock::now();
    const double seconds = std::chrono::duration<double>(now - last_).count();
    last_ = now;
    std::printf("e2e: %s %s: %s (%.2f s)\n", ok ? "ok  " : "FAIL", name.c_str(), detail.c_str(),
                seconds);
    std::fflush(stdout);
    if (!ok) ++failures_;
    return ok;
  }
  int Failures() const { return failures_; }

 private:
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
  int failures_ = 0;
};

// Two upper-case hex digits per byte, so {0x0A, 0xFF} gives "0AFF"; digits holds two characters
// and the terminator.
std::string SerialText(std::span<const std::uint8_t> bytes) {
  std::string text;
  char digits[3];
  for (const std::uint8_t byte : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", static_cast<unsigned>(byte));
    text += digits;
  }
  return text;
}

// A count above the index means a device exists at it: index 1 needs at least two devices.
void CheckCount(Loader& loader, Report& report) {
  const vemrak::DeviceCount devices = loader.link.CountDevices();
  report.Step("count",
              // The loader's device is listed; a second instrument may follow it.
              devices.status == FT_OK && devices.count > static_cast<std::uint32_t>(loader.index),
              "status " + std::to_string(devices.status) + ", " + std::to_string(devices.count) +
                  " device(s)");
}

// One poll tick must enable operations, pick the chosen index and show the version and serial the
// simulator reports by default, so a USB run passes only with an instrument that reports the same.
void CheckPoll(Loader& loader, Report& report) {
  RecordedView view;
  loader.poll.Tick(view);
  const std::string version = vemrak::VersionText(vemrak::sim::kDefaultVersion);
  const std::string serial = SerialText(vemrak::sim::kDefaultSerial);
  report.Step("poll",
              view.operationsEnabled && loader.poll.DeviceIndex() == loader.index &&
                  view.version == version && view.serial == serial,
              "index " + std::to_string(loader.poll.DeviceIndex()) + ", M/V " + view.version +
                  ", S/N " + view.serial);
}

// Nothing is asked, so nothing comes: the read must end at its time-out with success and leave
// the buffer as it was (an emulated chip reports "no data" as a USB time-out).
void CheckSilence(Loader& loader, Report& report) {
  // Any byte written into the buffer other than this value shows as a change.
  constexpr std::uint8_t kUntouched = 0xA5;
  std::array<std::uint8_t, 4> buffer;
  buffer.fill(kUntouched);
  const bool opened = loader.link.OpenPort(loader.index, vemrak::kBaudRate);
  const bool received = loader.link.ReceiveBytes(buffer.data(), static_cast<int>(buffer.size()));
  loader.link.ClosePort();
  const bool untouched = std::all_of(buffer.begin(), buffer.end(),
                                     [](std::uint8_t byte) { return byte == kUntouched; });
  report.Step("silence", opened && received && untouched,
              std::string("read ") + (received ? "ended well" : "failed") + ", buffer " +
                  (untouched ? "untouched" : "changed"));
}

// Passes only on a verified load; the returned outcome tells the erase check how many pages of
// what size to read back.
LoadOutcome CheckLoad(Loader& loader, const std::vector<std::string>& files, Report& report) {
  vemrak::LoadObserver observer;
  const LoadOutcome outcome = loader.programming.LoadFiles(loader.index, files, observer);
  report.Step("load " + std::to_string(files.size()) + " file(s)",
              outcome.status == LoadOutcome::Status::kVerified,
              std::to_string(outcome.imageSize) + " bytes, " + std::to_string(outcome.pageCount) +
                  " pages of " + std::to_string(outcome.pageSize) + ", " +
                  std::to_string(outcome.pagesAcknowledged) + " acknowledged" +
                  (outcome.difference.differs
                       ? ", read-back differs at " + std::to_string(outcome.difference.firstOffset)
                       : std::string()));
  return outcome;
}

// The test's later loads overwrite all that the erase cleared, so the erase is checked here: the
// pages the load before it wrote must now read as erased memory.
void CheckErase(Loader& loader, const LoadOutcome& before, Report& report) {
  // The erase step's sent flag means only that the command went out; the read-back below decides
  // whether memory was erased.
  const bool sent = loader.programming.Erase(loader.index).sent;
  // Starts as the complement of erased memory, so that a byte never received cannot pass.
  std::vector<std::uint8_t> pages(std::size_t{before.pageCount} * before.pageSize,
                                  static_cast<std::uint8_t>(~vemrak::sim::kMemoryFill));
  bool read = false;
  if (loader.link.OpenPort(loader.index, vemrak::kBaudRate)) {
    // Closes the port on leaving the block, after CloseSession, also when a call in between
    // throws.
    const vemrak::PortCloser closer(loader.link);
    const vemrak::SessionKey key = loader.commands.OpenSession(0);
    read = loader.commands.ReadPages(key, pages, 0, before.pageCount);
    loader.commands.CloseSession(key);
  }
  const auto firstLeft = std::find_if(pages.begin(), pages.end(), [](std::uint8_t byte) {
    return byte != vemrak::sim::kMemoryFill;
  });
  // An empty read, from a first load that counted no pages, fails rather than passing on nothing.
  const bool erased = read && !pages.empty() && firstLeft == pages.end();
  std::string readBack = "erased";
  if (!read)
    readBack = "incompletely";
  else if (!erased)
    readBack = "not erased from offset " + std::to_string(firstLeft - pages.begin());
  report.Step("erase", sent && erased,
              std::string(sent ? "sent" : "port not opened") + ", " +
                  std::to_string(before.pageCount) + " pages read back " + readBack);
}

// Hex SHA-256 of the file, or "unreadable" when it cannot be opened, printed so two runs' pictures
// can be compared by one line.
std::string Sha256Of(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return "unreadable";
  return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex().toStdString();
}

void CheckCapture(Loader& loader, const std::string& path, Report& report) {
  const std::optional<QImage> picture =
      vemrak::CaptureScreen(loader.link, loader.commands, loader.index);
  // No picture, no file: the step's failure ends the capture here.
  if (!report.Step("capture", picture.has_value(),
                   picture ? std::to_string(picture->width()) + " x " +
                                 std::to_string(picture->height()) + " picture"
                           : "no loader answered"))
    return;
  vemrak::SavePictureFile(*picture, QString::fromStdString(path));
  std::printf("e2e: picture sha256 %s\n", Sha256Of(path).c_str());
}

// The steps run in a fixed order on one Loader: the erase check needs the first load's outcome,
// and a failed step does not stop the later ones.
void RunSteps(const Options& options, Report& report) {
  Loader loader;
  loader.index = options.loaderIndex;
  CheckCount(loader, report);
  CheckPoll(loader, report);
  CheckSilence(loader, report);
  const LoadOutcome first = CheckLoad(loader, options.files, report);
  CheckErase(loader, first, report);
  // Another image size than the first, written on the memory just erased.
  CheckLoad(loader, {options.files.front()}, report);
  // Passes when the reset command was sent.
  report.Step("reset", loader.programming.ResetCommunication(loader.index).sent,
              "communication reset");
  CheckCapture(loader, options.picture, report);
}

// Truncates any earlier file; the stream's state after the write reports a failed open or write as
// false.
bool WriteMemory(const std::string& path, const std::vector<std::uint8_t>& memory) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(memory.data()),
            static_cast<std::streamsize>(memory.size()));
  return static_cast<bool>(out);
}

// The simulated instrument runs on a ManualClock with its traffic log off, and serves the steps
// while scope lives.
void RunSimulated(const Options& options, Report& report) {
  vemrak::ManualClock clock;
  vemrak::sim::SimBackend instrument(clock);
  instrument.SetTrafficLogging(false);
  const int slot = instrument.AddLoader(kSimulatedSeed);
  const ft::ScopedBackend scope(instrument);
  RunSteps(options, report);
  // Written after every step, so the file holds memory as the second load, reset and capture left
  // it.
  if (!options.memoryOut.empty())
    report.Step("memory", WriteMemory(options.memoryOut, instrument.Loader(slot).Memory()),
                "written to " + options.memoryOut);
}

// Same steps against this machine's chips through libftdi on real time; driver failures are
// printed as they come, between the step lines.
void RunOverUsb(const Options& options, Report& report) {
  vemrak::SteadyClock clock;
  vemrak::libftdi::LibftdiBus bus;
  vemrak::libftdi::SystemChipInspector inspector(clock);
  vemrak::libftdi::LibftdiBackend chips(bus, inspector, clock);
  chips.SetFailureListener(
      [](const std::string& text) { std::printf("e2e: driver says: %s\n", text.c_str()); });
  const ft::ScopedBackend scope(chips);
  RunSteps(options, report);
}

}  // namespace

// --usb and --simulated exclude each other; with neither, options.simulated stays false and the
// USB path runs, so usbChosen serves only the flag.
int main(int argc, char** argv) {
  CLI::App app{"One pass of every loader operation against one instrument, checked."};
  Options options;
  bool usbChosen = false;
  auto* usb = app.add_flag("--usb", usbChosen, "use the FTDI chips of this machine (the default)");
  auto* simulated =
      app.add_flag("--simulated", options.simulated, "use a simulated instrument in-process");
  usb->excludes(simulated);
  app.add_option("--memory-out", options.memoryOut,
                 "with --simulated: file that receives the instrument's memory at the end");
  app.add_option("--loader-index", options.loaderIndex,
                 "with --usb: the loader's device index, past devices held by other programs")
      ->check(CLI::NonNegativeNumber);
  app.add_option("--picture", options.picture, "file that receives the captured screen")
      ->required();
  app.add_option("files", options.files, "program files (.swi); the first is loaded again alone")
      ->required();
  // Returns from main with CLI11's exit code on --help or a parse error, before any step runs.
  CLI11_PARSE(app, argc, argv);
  Report report;
  // An exception from either path is reported as a failed scenario step, so the PASS or FAIL line
  // and the exit code still come.
  try {
    options.simulated ? RunSimulated(options, report) : RunOverUsb(options, report);
  } catch (const std::exception& error) {
    report.Step("scenario", false, error.what());
  }
  const bool passed = report.Failures() == 0;
  std::printf("e2e-scenario: %s\n", passed ? "PASS" : "FAIL");
  // Exit 0 only when no step failed.
  return passed ? 0 : 1;
}
