/*
 * Implements "load". It checks the program files and optionally reads a prebuilt image before any
 * device is opened. It then finds one loader. With --skip-same it first reads the memory to see
 * whether writing can be skipped; otherwise it writes, reads back and compares under a progress
 * display. Results and times go into a RunRecord. With several devices the work goes to
 * RunOnInstruments instead. Options sit in a shared_ptr kept alive by the parse callback and the
 * stored work; the callback only validates the line and stores that work.
 */
#include "cli/commands/load_command.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "cli/commands/instrument_runs.h"
#include "cli/device/device_messages.h"
#include "cli/device/device_session.h"
#include "cli/device/instrument_child.h"
#include "cli/input/file_io.h"
#include "cli/input/load_checks.h"
#include "cli/output/output_target.h"
#include "cli/output/progress_display.h"
#include "cli/output/run_record.h"
#include "cli/output/terminal_text.h"
#include "core/image/image_layout.h"
#include "core/image/image_place_text.h"
#include "core/image/image_places.h"
#include "core/image/image_reader.h"
#include "core/programming/load_text.h"
#include "core/programming/memory_programming.h"
#include "core/programming/memory_reading.h"
#include "platform/rtl/errors.h"
#include "platform/terminal.h"

namespace vemrak::cli {
namespace {

struct LoadOptions {
  DeviceSet devices;
  std::vector<std::string> files;
  std::string imageFile;
  bool force = false;
  bool skipSame = false;
  bool exact = false;
  std::string report;
};

// An image built before, read and checked as 'image show' checks it.
struct PrebuiltImage {
  // The file as read, at most kMaxImageBytes + 1 bytes. pageSize and fileCount are filled from it
  // only once it reads as a valid image.
  std::vector<std::uint8_t> bytes;
  std::uint16_t pageSize = 0;
  std::size_t fileCount = 0;
};

using Seconds = std::chrono::duration<double>;

// Switches the progress display to each transfer of a load as it starts, and times them.
class LoadProgress final : public LoadObserver {
 public:
  LoadProgress(ProgressDisplay& display, const Clock& clock) : display_(display), clock_(clock) {}
  // Each phase notes its start time. Entering read-back also closes the write timing, so
  // writeSeconds is set only if a write phase came first. For example, a write at t=2 s and a
  // read-back at t=5 s give writeSeconds 3.
  void OnPhase(LoadPhase phase) override {
    const Clock::time_point now = clock_.Now();
    if (phase == LoadPhase::kWrite) {
      display_.Begin("Writing");
      writeStart_ = now;
    }
    if (phase == LoadPhase::kReadBack) {
      display_.Begin("Reading back");
      readStart_ = now;
      if (writeStart_) writeSeconds = Seconds(now - *writeStart_).count();
    }
  }
  void OnPageSize(std::uint16_t pageSize) override { display_.SetPageBytes(pageSize); }
  // No later phase ends the read-back, so the caller closes its timing here once the load returns.
  void Finish() {
    if (readStart_) readSeconds = Seconds(clock_.Now() - *readStart_).count();
  }

  std::optional<double> writeSeconds;
  std::optional<double> readSeconds;

 private:
  ProgressDisplay& display_;
  const Clock& clock_;
  std::optional<Clock::time_point> writeStart_;
  std::optional<Clock::time_point> readStart_;
};

PrebuiltImage ReadPrebuiltImage(const std::string& path) {
  // One byte more than any image may have is enough to tell that a file is too long.
  PrebuiltImage image{ReadFilePrefix(path, kMaxImageBytes + 1)};
  try {
    const ImageContents contents = ReadMemoryImage(image.bytes);
    image.pageSize = contents.pageSize;
    image.fileCount = contents.fileCount;
  } catch (const EInvalidImage& error) {
    // "Nothing was written" holds because RunLoad reads the image before it opens any device.
    throw CommandFailure(path + " is not a valid memory image: " + error.Message() +
                         ". Nothing was written.");
  }
  return image;
}

std::string MismatchText(const std::string& path, const EPageSizeMismatch& mismatch) {
  // For example, an image built for 256-byte pages and a loader with 128-byte pages give advice to
  // run "vemrak2 image build --page-size 128".
  return path + " was built for pages of " + std::to_string(mismatch.imagePageSize) +
         " bytes, but the loader's pages are " + std::to_string(mismatch.loaderPageSize) +
         " bytes: build it again with 'vemrak2 image build --page-size " +
         std::to_string(mismatch.loaderPageSize) + "'. Nothing was written.";
}

LoadOutcome LoadWithProgress(Device& device, int index, const LoadOptions& options,
                             const std::optional<PrebuiltImage>& prebuilt, RunRecord& record) {
  // A run for one instrument of a set hands its progress to the run that draws the set's bars.
  std::ostream* relay = ProgressRelay();
  // Without a relay, the bars go to standard output, styled and sized for it.
  ProgressDisplay display(relay != nullptr ? *relay : std::cout,
                          relay != nullptr ? ProgressStyle::kRelay : StyleFor(STDOUT_FILENO),
                          device.backend.Time(), TerminalColumns(STDOUT_FILENO));
  // Commands of their own, so that no gauge outlives this display.
  LoaderCommands commands(device.link);
  commands.SetMissingReplyPolicy(MissingReplyPolicy::kStop);
  commands.SetGauge(&display);
  LoadProgress progress(display, device.backend.Time());
  MemoryProgramming programming(device.link, commands);
  try {
    // A prebuilt image is written with its own page size; otherwise the image is built from the
    // files.
    const LoadOutcome outcome =
        prebuilt ? programming.LoadImage(index, prebuilt->bytes, prebuilt->pageSize, progress)
                 : programming.LoadFiles(index, options.files, progress);
    // The times reach the record only when the load returns. On an exception they stay unset.
    progress.Finish();
    display.End();
    record.writeSeconds = progress.writeSeconds;
    record.readSeconds = progress.readSeconds;
    return outcome;
  } catch (const rtl::EDivByZero&) {
    throw CommandFailure(
        "The loader gave a page size of 0 (or no answer when asked for it), so no image can "
        "be built and nothing was written: reset it with 'vemrak2 reset' or switch it off and on, "
        "then load again.");
  } catch (const EPageSizeMismatch& mismatch) {
    throw CommandFailure(MismatchText(options.imageFile, mismatch));
  }
}

// What --skip-same found the instrument to hold.
struct HeldImage {
  bool same = false;  // nothing need be written
  // When only the stored dates differ: what the tool says of them.
  std::string datesOnly;
};

// With --skip-same: whether the instrument already holds the image (but for the files' dates,
// unless --exact), read without writing. A read that fails ends the command, as a verify would.
HeldImage HeldAlready(Device& device, int index, const LoadOptions& options,
                      const std::optional<PrebuiltImage>& prebuilt) {
  MemoryReading reading(device.link, device.commands);
  device.commands.ForgetMissingReply();
  VerifyOutcome outcome;
  try {
    outcome = prebuilt ? reading.VerifyImage(index, prebuilt->bytes, prebuilt->pageSize)
                       : reading.Verify(index, options.files);
  } catch (const EPageSizeMismatch& mismatch) {
    throw CommandFailure(MismatchText(options.imageFile, mismatch));
  }
  // The three checks run in order: a loader not reached, then a page size that changed, then a
  // missing reply. Each one ends the command before anything is written.
  if (!outcome.read.reached) throw CommandFailure(ExplainLostLoader(device.link, index));
  if (outcome.read.pageSizeChange)
    throw CommandFailure("Nothing was written: while its memory was read for --skip-same, " +
                         PageSizeChangeText(*outcome.read.pageSizeChange) + "; " +
                         PageSizeChangeAdvice());
  if (outcome.read.missingReply)
    throw CommandFailure("Nothing was written: the loader on FTDI device " + std::to_string(index) +
                         " " + NoAnswerText(*outcome.read.missingReply) +
                         " while its memory was read for --skip-same; " + SilentLoaderAdvice());
  // An incomplete read gives same == false, so the load goes ahead and writes.
  if (!outcome.read.complete) return {};
  if (!outcome.difference.differs) return {true, {}};
  // Without --exact, an image that differs only in stored dates still counts as held. The
  // non-empty datesOnly marks that case for the caller.
  if (!options.exact && OnlyDatesDiffer(outcome.image, outcome.read.bytes))
    return {true, DatesOnlyText(outcome.image, outcome.read.bytes, options.files)};
  return {};
}

int RunLoad(const BackendChoice& choice, const LoadOptions& options, RunRecord& record) {
  // Runs before the image is read or the device opened, so a refused file stops the command with
  // the instrument untouched.
  CheckFilesBeforeSending(options.files, options.force);
  std::optional<PrebuiltImage> prebuilt;
  if (!options.imageFile.empty()) prebuilt = ReadPrebuiltImage(options.imageFile);
  Device device(choice);
  const FoundLoader loader =
      FindLoader(device.link, device.commands, SelectorOf(OneDevice(options.devices)));
  record.loader = loader;
  PrintLoader(loader);
  if (options.skipSame) {
    const HeldImage held = HeldAlready(device, loader.index, options, prebuilt);
    if (held.same) {
      record.result = "same";
      // Set only when the match ignored the dates; an exact match leaves it false.
      record.onlyDatesDiffer = !held.datesOnly.empty();
      if (held.datesOnly.empty())
        std::cout << "The instrument already holds exactly this image; nothing was written.\n";
      else
        std::cout << ForTerminal("The instrument already holds these programs; " + held.datesOnly +
                                     ", so nothing was written. Add --exact to write them with "
                                     "the files' dates.",
                                 STDOUT_FILENO)
                  << "\n";
      return kExitSuccess;
    }
  }
  const LoadOutcome outcome = LoadWithProgress(device, loader.index, options, prebuilt, record);
  record.image = outcome.image;
  record.readBack = outcome.readBack;
  record.pageSize = outcome.pageSize;
  record.pagesAcknowledged = outcome.pagesAcknowledged;
  // The loader could not be reached for the load itself, so the failure is explained from the
  // link's state.
  if (outcome.status == LoadOutcome::Status::kPortNotOpened)
    throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  if (outcome.status == LoadOutcome::Status::kFailed) {
    if (outcome.difference.differs) {
      // The place of the first differing byte is worked out only when the read-back actually
      // differed.
      record.difference = outcome.difference;
      record.differencePlace =
          PlaceInImage(outcome.image, outcome.difference.firstOffset, options.files);
    }
    // The load did not finish: its result is a failure, whatever the read-back found.
    if (outcome.pagesAcknowledged < outcome.pageCount) record.result = "failed";
    throw CommandFailure(LoadFailureText(outcome, loader.index, record.differencePlace,
                                         EraseCommand(DeviceName(loader))));
  }
  // Reached only when the status is neither kPortNotOpened nor kFailed.
  record.result = "verified";
  std::cout << ForTerminal(
                   LoadSuccessText(outcome, prebuilt ? prebuilt->fileCount : options.files.size()),
                   STDOUT_FILENO)
            << "\n";
  return kExitSuccess;
}

int RunLoadRecorded(const BackendChoice& choice, const LoadOptions& options) {
  RunRecord record;
  record.command = "load";
  record.files = options.files;
  record.imageFile = options.imageFile;
  // RunLoad fills record as it goes, through the captured reference. So the record holds whatever
  // was reached even when RunLoad throws.
  return RunRecorded(ReportPath(options.report), record,
                     [&] { return RunLoad(choice, options, record); });
}

}  // namespace

void AddLoadCommand(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<LoadOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "load",
      "Build the memory image of program files, write it into the instrument, read it back and "
      "compare, then reset the loader's communication");
  AddDeviceSetOption(*command, options->devices);
  CLI::Option* files =
      command->add_option("files", options->files, "Program files (.swi), in image order");
  CLI::Option* image = command->add_option(
      "--image", options->imageFile,
      "Write an image made by 'vemrak2 image build' instead of program files; its page size "
      "must be the loader's");
  // Program files and --image are mutually exclusive on the line.
  files->excludes(image);
  AddForceFlag(*command, options->force, "Load");
  CLI::Option* skipSame = command->add_flag(
      "--skip-same", options->skipSame,
      "Read the memory first and write nothing when it already holds these programs (their "
      "files' stored dates aside, unless --exact)");
  command
      ->add_flag("--exact", options->exact,
                 "With --skip-same, write unless the memory holds exactly this image, the files' "
                 "stored dates included")
      ->needs(skipSame);
  command
      ->add_option("--report", options->report,
                   "Write a record of the load (files, checksums, result, times) to this JSON "
                   "file")
      ->check(WritableOutput());
  command->callback([&run, &choice, options, files, image] {
    // Neither input is required on its own, so the check that one of them is given happens here,
    // after parsing.
    if (files->count() == 0 && image->count() == 0)
      throw CLI::RequiredError("program files or --image");
    std::vector<std::string> inputs = options->files;
    if (!options->imageFile.empty()) inputs.push_back(options->imageFile);
    RefuseOutputOverInputOnTheLine("--report", options->report, inputs);
    if (SeveralDevices(options->devices)) {
      run = [&choice, options] {
        CheckFilesBeforeSending(options->files, options->force);
        // The files are checked once before any instrument starts. The set runs "load" with each
        // run recorded and no per-run output shown; json stays false.
        return RunOnInstruments(choice, {"load", options->devices, options->report, true, false});
      };
      return;
    }
    run = [&choice, options] { return RunLoadRecorded(choice, *options); };
  });
}

}  // namespace vemrak::cli
