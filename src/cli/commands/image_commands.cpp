/*
 * Registers the "image" command, which needs exactly one of its two subcommands: build packs
 * program files into a memory image, and show reads an image back and lists it. Each subcommand's
 * options live in a shared_ptr held by both the parse callback and the stored work, so they stay
 * alive after registration returns. A callback only stores the work in `run`; nothing runs during
 * parsing.
 */
#include "cli/commands/image_commands.h"

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/input/file_io.h"
#include "cli/output/image_listing.h"
#include "cli/output/output_target.h"
#include "core/image/image_reader.h"
#include "core/image/memory_image.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak::cli {
namespace {

struct BuildOptions {
  // Used when --page-size is not given; capture_default_str puts this value in the help text.
  int pageSize = kOfflinePageSize;
  std::string output;
  std::vector<std::string> files;
};

int RunImageBuild(const BuildOptions& options) {
  RefuseOutputOverInput(options.output, options.files);
  rtl::TMemoryStream stream;
  // The cast is lossless because --page-size is range-checked at parse time to 1..65535, which
  // fits in uint16_t.
  const auto pageSize = static_cast<std::uint16_t>(options.pageSize);
  BuildMemoryImage([pageSize] { return pageSize; }, stream, options.files);
  WriteOutput(options.output, stream.Bytes());
  // With the image on standard output, the report goes beside it.
  std::ostream& report = IsStandardOutput(options.output) ? std::cerr : std::cout;
  // The file count is pluralised by hand: 1 gives "1 file", 3 gives "3 files".
  report << options.output << ": " << stream.Size() << " bytes, " << options.files.size() << " file"
         << (options.files.size() == 1 ? "" : "s") << ", page size " << pageSize << "\n";
  return kExitSuccess;
}

int RunImageShow(const std::string& path) {
  // One byte more than any image may have is enough to tell that a file is too long.
  const std::vector<std::uint8_t> bytes = ReadFilePrefix(path, kMaxImageBytes + 1);
  ImageContents contents;
  try {
    contents = ReadMemoryImage(bytes);
  } catch (const EInvalidImage& error) {
    // Rethrown with the path in front, so the message says which file was rejected.
    throw EInvalidImage(path + " is not a valid memory image: " + error.Message());
  }
  std::cout << FormatImageListing(contents);
  return kExitSuccess;
}

void AddBuildCommand(CLI::App& image, CommandRun& run) {
  auto options = std::make_shared<BuildOptions>();
  CLI::App* build = image.add_subcommand(
      "build", "Build the memory image of program files, in the order given, into a file");
  build->add_option("--page-size", options->pageSize, "Loader page size in bytes")
      ->check(CLI::Range(1, 65535))
      ->capture_default_str();
  build
      ->add_option("-o,--output", options->output, "Image file to write; \"-\" for standard output")
      ->required();
  build->add_option("files", options->files, "Program files (.swi)")->required();
  build->callback([options, &run] { run = [options] { return RunImageBuild(*options); }; });
}

void AddShowCommand(CLI::App& image, CommandRun& run) {
  auto path = std::make_shared<std::string>();
  CLI::App* show = image.add_subcommand(
      "show", "Check a memory image file and list its header, directory and blocks");
  show->add_option("image", *path, "Image file to read")->required();
  show->callback([path, &run] { run = [path] { return RunImageShow(*path); }; });
}

}  // namespace

void AddImageCommands(CLI::App& app, CommandRun& run) {
  CLI::App* image = app.add_subcommand("image", "Memory images of program files, no device needed");
  // Requiring one subcommand makes a bare "image" a parse error, since it has no work of its own.
  image->require_subcommand(1);
  AddBuildCommand(*image, run);
  AddShowCommand(*image, run);
}

}  // namespace vemrak::cli
