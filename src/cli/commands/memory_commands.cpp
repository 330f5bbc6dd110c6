/*
 * Implements three commands that only read the instrument's memory: contents lists the program
 * files from the image's heads, verify compares the memory with the image of given files, and dump
 * saves the memory to a file or standard output. Each Run function opens a Device, finds one
 * loader and reads through MemoryReading, steered by a read plan that sees the bytes read so far
 * and answers how many it wants in all. Failures are thrown as CommandFailure carrying one
 * sentence. The Add functions keep options in a shared_ptr and, at parse time, store in run a
 * closure that does the work later.
 */
#include "cli/commands/memory_commands.h"

#include <unistd.h>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands/instrument_runs.h"
#include "cli/device/device_messages.h"
#include "cli/device/device_session.h"
#include "cli/device/instrument_child.h"
#include "cli/input/file_io.h"
#include "cli/input/load_checks.h"
#include "cli/output/image_listing.h"
#include "core/image/image_place_text.h"
#include "core/programming/load_text.h"
#include "cli/output/output_target.h"
#include "cli/output/run_record.h"
#include "cli/output/terminal_text.h"
#include "core/image/image_layout.h"
#include "core/image/image_places.h"
#include "core/image/image_reader.h"
#include "core/programming/memory_reading.h"
#include "platform/termination.h"

namespace vemrak::cli {
namespace {

// Options of contents; several devices send the run through RunOnInstruments instead of
// RunContents.
struct ContentsOptions {
  DeviceSet devices;
  bool json = false;
};

// Options of verify: the files in image order, --force passed to the pre-send file checks, --exact
// to fail on date-only differences, and an optional path for the JSON record.
struct VerifyOptions {
  DeviceSet devices;
  bool force = false;
  bool exact = false;
  std::vector<std::string> files;
  std::string report;
};

// Options of dump; --all reads kMaxImageBytes instead of the length the heads give.
struct DumpOptions {
  DeviceOption device;
  std::string output;
  bool all = false;
};

// An empty span counts as not erased, so a read that returned nothing never passes for an erased
// memory.
bool Erased(std::span<const std::uint8_t> bytes) {
  return !bytes.empty() &&
         std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == kFillByte; });
}

// Reads as far as the image's heads reach; stops at once on erased or foreign bytes, which the
// caller then reports.
std::uint64_t HeadsPlan(std::span<const std::uint8_t> front, std::uint16_t /*pageSize*/) {
  // Returning front.size() asks for nothing beyond what is already in; only incomplete heads ask
  // for more, as many bytes as ReadImageHeads says they need.
  if (Erased(front)) return front.size();
  try {
    const ImageHeads heads = ReadImageHeads(front);
    return heads.complete ? front.size() : heads.bytesNeeded;
  } catch (const EInvalidImage&) {
    // A foreign image stops the read here; ContentsOf later raises the same EInvalidImage into the
    // message that quotes the first bytes.
    return front.size();
  }
}

// The first bytes of a memory that holds no image, for the message that says so.
std::string FirstBytesText(std::span<const std::uint8_t> bytes) {
  std::string text;
  // At most kImageHeaderBytes bytes, each as two upper-case hex digits with a space between: the
  // bytes 0x0A, 0xFF give "0A FF".
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), kImageHeaderBytes); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    text += (text.empty() ? "" : " ") + std::string(hex);
  }
  return text;
}

// Why a read of the memory ended short, as one sentence; empty when it did not.
std::string ReadProblem(const MemoryReadOutcome& outcome, int index) {
  // Checked in this order: a page size change outranks a silent loader, and a missing reply
  // matters only when the read ended incomplete.
  if (outcome.pageSizeChange)
    return "The memory could not be read: " + PageSizeChangeText(*outcome.pageSizeChange) +
           ", and no page is read at another size; " + PageSizeChangeAdvice();
  if (outcome.missingReply && !outcome.complete)
    return "The memory could not be read: the loader on FTDI device " + std::to_string(index) +
           " " + NoAnswerText(*outcome.missingReply) + "; " + SilentLoaderAdvice();
  // A reached loader that reports page size 0 leaves no page to read.
  if (outcome.reached && outcome.pageSize == 0)
    return "The loader gave a page size of 0, so its memory cannot be read: reset it with "
           "'vemrak2 reset' or switch it off and on.";
  return {};
}

// Reads the memory as `plan` wants and fails with one sentence when that did not happen.
MemoryReadOutcome ReadMemory(Device& device, int index, const ReadPlan& plan) {
  // Used by contents and dump; verify makes its own MemoryReading because it also compares the
  // read with the files.
  MemoryReading reading(device.link, device.commands);
  // Clears any missing reply remembered from earlier exchanges, such as the loader search, before
  // this read begins.
  device.commands.ForgetMissingReply();
  const MemoryReadOutcome outcome = reading.Read(index, plan);
  // A loader that was never reached is explained from the link's state before any other problem is
  // looked at.
  if (!outcome.reached) throw CommandFailure(ExplainLostLoader(device.link, index));
  if (const std::string problem = ReadProblem(outcome, index); !problem.empty())
    throw CommandFailure(problem);
  return outcome;
}

// The reads are complete, but the loader did not confirm the session's end: worth a line.
void WarnIfSessionOpen(const MemoryReadOutcome& outcome) {
  // Interrupted while it waited for the confirmation: the loader is not to blame.
  if (outcome.sessionClosed || TerminationRequested()) return;
  // Flushes standard output first so that, on a shared terminal, the warning appears after the
  // lines already printed.
  std::cout << std::flush;
  std::cerr << "warning: everything was read, but the instrument did not confirm the session's "
               "end; if it stops answering, reset it with 'vemrak2 reset'\n";
}

// The image that the memory's heads describe; nullopt for an erased memory.
std::optional<ImageContents> ContentsOf(std::span<const std::uint8_t> bytes) {
  // An erased memory yields nullopt rather than an error; callers print or throw their own erased
  // message.
  if (Erased(bytes)) return std::nullopt;
  try {
    ImageHeads heads = ReadImageHeads(bytes);
    if (heads.complete) return heads.contents;
  } catch (const EInvalidImage& error) {
    // The decoder's own message is kept and the first header bytes are added, so the reader sees
    // what the memory holds instead.
    throw CommandFailure("The instrument's memory holds no memory image this tool can read: " +
                         error.Message() + " (its first bytes: " + FirstBytesText(bytes) +
                         "). Load the program files again to replace it.");
  }
  // Reached when the heads parse but are incomplete: the bytes given end before the heads that
  // describe the image.
  throw CommandFailure("The instrument's memory ends before its image's heads do.");
}

constexpr char kErasedText[] = "The instrument holds no program files (its memory is erased).";

// QJsonValue takes qint64, not unsigned 64-bit values, so each count and offset is cast to it.
QJsonObject BlockJson(const ImageBlock& block) {
  return {{"startPage", static_cast<qint64>(block.startPage)},
          {"name", QString::fromStdString(NameFieldText(block.nameField))},
          {"date", QString::fromStdString(FormatFileDate(block.wholeDays, block.fraction))},
          {"abmnRows", static_cast<qint64>(block.abmnCount)},
          {"xyzRows", static_cast<qint64>(block.xyzCount)},
          {"length", static_cast<qint64>(block.length)}};
}

// The "files" array is always present, empty for an erased memory; imagePageSize and imageLength
// appear only when an image was found.
QJsonObject ContentsJson(const FoundLoader& loader, const std::optional<ImageContents>& contents,
                         const MemoryReadOutcome& outcome) {
  QJsonObject json{{"device", loader.index},
                   {"serial", QString::fromStdString(loader.identity.serial)},
                   {"version", QString::fromStdString(loader.identity.version)},
                   {"loaderPageSize", outcome.pageSize},
                   {"pagesRead", static_cast<qint64>(outcome.pagesMoved)},
                   {"erased", !contents.has_value()}};
  QJsonArray files;
  if (contents) {
    json["imagePageSize"] = contents->pageSize;
    json["imageLength"] = static_cast<qint64>(contents->length);
    for (const ImageBlock& block : contents->blocks)
      files.append(BlockJson(block));
  }
  json["files"] = files;
  return json;
}

// Reads only the pages that hold the image's heads, never the whole image.
int RunContents(const BackendChoice& choice, const ContentsOptions& options) {
  Device device(choice);
  const FoundLoader loader =
      FindLoader(device.link, device.commands, SelectorOf(OneDevice(options.devices)));
  const MemoryReadOutcome outcome = ReadMemory(device, loader.index, HeadsPlan);
  // Decoded before the session warning, so an unreadable memory fails without also warning about
  // the session.
  const std::optional<ImageContents> contents = ContentsOf(outcome.bytes);
  WarnIfSessionOpen(outcome);
  // The JSON path prints nothing else to standard output, so the output parses as one document.
  if (options.json) {
    std::cout << QJsonDocument(ContentsJson(loader, contents, outcome)).toJson().toStdString();
    return kExitSuccess;
  }
  PrintLoader(loader);
  if (!contents) {
    std::cout << kErasedText << "\n";
    return kExitSuccess;
  }
  std::cout << FormatImageListing(*contents);
  return kExitSuccess;
}

// Files are checked before the device is opened, so a bad file fails without touching the
// instrument.
int RunVerify(const BackendChoice& choice, const VerifyOptions& options, RunRecord& record) {
  CheckFilesBeforeSending(options.files, options.force);
  Device device(choice);
  const FoundLoader loader =
      FindLoader(device.link, device.commands, SelectorOf(OneDevice(options.devices)));
  // The record is filled in as results arrive, before the checks below can throw.
  record.loader = loader;
  PrintLoader(loader);
  MemoryReading reading(device.link, device.commands);
  device.commands.ForgetMissingReply();
  const VerifyOutcome outcome = reading.Verify(loader.index, options.files);
  record.image = outcome.image;
  record.readBack = outcome.read.bytes;
  record.pageSize = outcome.read.pageSize;
  if (!outcome.read.reached) throw CommandFailure(ExplainLostLoader(device.link, loader.index));
  // Whole pages of the image: 1024 bytes at a page size of 256 give 4; a page size of 0 gives 0
  // instead of dividing.
  const std::size_t pages =
      outcome.read.pageSize == 0 ? 0 : outcome.image.size() / outcome.read.pageSize;
  // A silent loader after part of the read is reported as the count of full pages that came back,
  // such as 2 of 4.
  if (outcome.read.missingReply && !outcome.read.complete && !outcome.image.empty())
    throw CommandFailure("Verify failed, " +
                         std::to_string(outcome.read.bytes.size() / outcome.read.pageSize) +
                         " of " + Plural(pages, "page") +
                         " came back in full: the loader on FTDI "
                         "device " +
                         std::to_string(loader.index) + " " +
                         NoAnswerText(*outcome.read.missingReply) + "; " + SilentLoaderAdvice());
  if (const std::string problem = ReadProblem(outcome.read, loader.index); !problem.empty())
    throw CommandFailure(problem);
  ImageDifference difference = outcome.difference;
  // Any difference against an erased memory gets its own message instead of a first differing
  // byte.
  if (difference.differs && Erased(outcome.read.bytes))
    throw CommandFailure(
        "Verify failed: the instrument's memory is erased, so it holds none of "
        "these programs. Load the files with 'vemrak2 load'.");
  // The same programs from files saved at other times: each file's date is part of the image.
  // Where the programs themselves differ, the stored dates aside: nowhere when only dates differ.
  const std::optional<std::size_t> beside =
      difference.differs ? FirstDifferenceBesideDates(outcome.image, outcome.read.bytes)
                         : std::nullopt;
  // True only when the bytes differ yet no difference remains once the stored dates are left
  // aside.
  const bool onlyDates = difference.differs && !beside;
  // By default, date-only differences count as verified; the record keeps onlyDatesDiffer so its
  // reader can tell.
  if (onlyDates && !options.exact) {
    record.result = "verified";
    record.onlyDatesDiffer = true;
    WarnIfSessionOpen(outcome.read);
    std::cout << ForTerminal("Verified " + Plural(options.files.size(), "file") +
                                 ": the instrument holds these programs; " +
                                 DatesOnlyText(outcome.image, outcome.read.bytes, options.files) +
                                 ".",
                             STDOUT_FILENO)
              << "\n";
    return kExitSuccess;
  }
  // Dates that differ as well do not hide where the programs themselves differ.
  if (beside && *beside < outcome.read.bytes.size()) {
    difference.firstOffset = *beside;
    difference.expected = outcome.image[*beside];
    difference.actual = outcome.read.bytes[*beside];
  }
  // The difference and its place among the files go into the record before the failure is thrown.
  if (difference.differs) {
    record.difference = difference;
    record.differencePlace = PlaceInImage(outcome.image, difference.firstOffset, options.files);
    record.onlyDatesDiffer = onlyDates;
    // Only --exact reaches here with date-only differences; the message says the programs match
    // but the dates do not.
    if (onlyDates)
      throw CommandFailure("Verify failed (--exact): the instrument holds these programs, but " +
                           DatesOnlyText(outcome.image, outcome.read.bytes, options.files) +
                           ". Load the files with 'vemrak2 load' to store their dates.");
    throw CommandFailure("Verify failed: the instrument's memory differs from the image " +
                         DifferenceDetail(difference, record.differencePlace) +
                         ". Load the files with 'vemrak2 load' to replace it.");
  }
  // No difference at all: the memory holds exactly the image, byte for byte.
  record.result = "verified";
  WarnIfSessionOpen(outcome.read);
  std::cout << ForTerminal("Verified " + Plural(options.files.size(), "file") +
                               ": the instrument holds exactly their image, " +
                               Plural(outcome.image.size(), "byte") + " in " +
                               Plural(pages, "page") + " of " +
                               std::to_string(outcome.read.pageSize) + " bytes.",
                           STDOUT_FILENO)
            << "\n";
  return kExitSuccess;
}

// Reads one device only; the several-device path of contents and verify has no counterpart here.
int RunDump(const BackendChoice& choice, const DumpOptions& options) {
  Device device(choice);
  const FoundLoader loader = FindLoader(device.link, device.commands, SelectorOf(options.device));
  // With "-o -" the image goes to standard output and the tool's own lines to standard error.
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  // The loader line goes to the report stream so that standard output holds nothing but the image
  // when it is the target.
  PrintLoader(loader, report);
  std::optional<ImageContents> contents;
  const MemoryReadOutcome outcome =
      ReadMemory(device, loader.index, [&](std::span<const std::uint8_t> front, std::uint16_t) {
        // With --all the plan asks for the whole memory at once and decodes no heads.
        if (options.all) return std::uint64_t{kMaxImageBytes};
        const std::uint64_t heads = HeadsPlan(front, 0);
        // Heads still incomplete: ask for the bytes they need and come back when they are in.
        if (heads > front.size()) return heads;
        // The heads are in: now the whole image as they describe it.
        contents = ContentsOf(front);
        // An erased memory is a failure here, since there is no image to save; the read stops at
        // this throw.
        if (!contents) throw CommandFailure(kErasedText + std::string(" Nothing was saved."));
        return contents->length;
      });
  // Without --all, contents stays empty unless the plan reached complete heads, so a read that
  // stopped earlier is reported here.
  if (!options.all && !contents) throw CommandFailure("The instrument's memory could not be read.");
  std::span<const std::uint8_t> image = outcome.bytes;
  // The whole memory and no more: pages that do not divide it reach past its end.
  image = image.first(
      std::min<std::size_t>(image.size(), options.all ? kMaxImageBytes : contents->length));
  WriteOutput(options.output, image);
  WarnIfSessionOpen(outcome);
  // The count is of bytes written after trimming, not of bytes read.
  report << "Saved " << Plural(image.size(), "byte") << " of the instrument's memory in "
         << (IsStandardOutput(options.output) ? "standard output" : options.output) << ".\n";
  return kExitSuccess;
}

// The shared_ptr keeps the options alive inside closures that outlive this function; CLI11 writes
// parsed values through the references it holds.
void AddContents(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<ContentsOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "contents",
      "List the program files the instrument holds, reading only the pages that describe them");
  AddDeviceSetOption(*command, options->devices);
  command->add_flag("--json", options->json, "Print one JSON document instead of the text");
  // The callback runs after parsing; it stores the work in run instead of doing it, so the caller
  // decides when to run.
  command->callback([&run, &choice, options] {
    // Several devices go through RunOnInstruments with the options it needs, including the --json
    // choice.
    if (SeveralDevices(options->devices)) {
      run = [&choice, options] {
        return RunOnInstruments(choice,
                                {"contents", options->devices, {}, false, true, options->json});
      };
      return;
    }
    run = [&choice, options] { return RunContents(choice, *options); };
  });
}

void AddVerify(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<VerifyOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "verify",
      "Check that the instrument holds exactly the image of program files; writes nothing");
  AddDeviceSetOption(*command, options->devices);
  command->add_option("files", options->files, "Program files (.swi), in image order")->required();
  AddForceFlag(*command, options->force, "Verify");
  command->add_flag("--exact", options->exact,
                    "Fail when only the files' stored dates differ (by default the instrument "
                    "then holds these programs, and verify succeeds)");
  command
      ->add_option("--report", options->report,
                   "Write a record of the verification (files, checksums, result) to this "
                   "JSON file")
      ->check(WritableOutput());
  // An --report path that names one of the input files is refused at parse time, before any device
  // is opened.
  command->callback([&run, &choice, options] {
    RefuseOutputOverInputOnTheLine("--report", options->report, options->files);
    if (SeveralDevices(options->devices)) {
      run = [&choice, options] {
        // Files are checked once here, before any instrument of the set is opened.
        CheckFilesBeforeSending(options->files, options->force);
        return RunOnInstruments(choice, {"verify", options->devices, options->report, true, false});
      };
      return;
    }
    run = [&choice, options] {
      RunRecord record;
      record.command = "verify";
      record.files = options->files;
      // RunRecorded is given the report path and the record that RunVerify fills in as it goes.
      return RunRecorded(ReportPath(options->report), record,
                         [&] { return RunVerify(choice, *options, record); });
    };
  });
}

void AddDump(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  auto options = std::make_shared<DumpOptions>();
  CLI::App* command = AddDeviceCommand(
      app, "dump",
      "Save the image the instrument holds into a file ('vemrak2 image show' lists it)");
  AddDeviceOption(*command, options->device);
  command->add_option("-o,--output", options->output, "Image file to write; - for standard output")
      ->required()
      ->check(WritableOutput());
  // The flag's help names the size that kMaxImageBytes stands for in RunDump.
  command->add_flag("--all", options->all, "Save the whole memory of 524,288 bytes");
  command->callback(
      [&run, &choice, options] { run = [&choice, options] { return RunDump(choice, *options); }; });
}

}  // namespace

// Registers the commands in the order they appear under the application.
void AddMemoryCommands(CLI::App& app, CommandRun& run, const BackendChoice& choice) {
  AddContents(app, run, choice);
  AddVerify(app, run, choice);
  AddDump(app, run, choice);
}

}  // namespace vemrak::cli
