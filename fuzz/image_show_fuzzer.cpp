// An image file through "vemrak2 image show", in-process: the tool's own command parsing, file
// reading, image reader and listing. The command either lists the image, which the reader then
// accepts too, or refuses it naming the file; nothing else may come out of it.
#include <algorithm>
#include <cstdint>
#include <iostream>
#include <span>
#include <sstream>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/command.h"
#include "cli/commands/image_commands.h"
#include "core/image/image_layout.h"
#include "core/image/image_reader.h"
#include "fuzz_support.h"

namespace vemrak::fuzz {
namespace {

// Sends what the tool prints to a string for as long as it lives.
class CapturedOutput {
 public:
  CapturedOutput() : previous_(std::cout.rdbuf(text_.rdbuf())) {}
  ~CapturedOutput() { std::cout.rdbuf(previous_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;
  std::string Text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

bool ReaderAccepts(std::span<const std::uint8_t> bytes) {
  try {
    ReadMemoryImage(bytes.first(std::min(bytes.size(), kMaxImageBytes + 1)));
    return true;
  } catch (const EInvalidImage&) {
    return false;
  }
}

}  // namespace
}  // namespace vemrak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vemrak;
  using namespace vemrak::fuzz;
  const std::span<const std::uint8_t> bytes(data, size);
  std::string path = WorkFolder() + "/image.bin";
  WriteWholeFile(path, bytes);

  CLI::App app{"Vemrak2 protocol loader", "vemrak2"};
  cli::CommandRun run;
  cli::AddImageCommands(app, run);
  std::string program = "vemrak2", group = "image", command = "show";
  char* argv[] = {program.data(), group.data(), command.data(), path.data()};
  app.parse(4, argv);
  if (!run) Fail("\"image show\" chose no command");

  CapturedOutput output;
  try {
    if (run() != cli::kExitSuccess) Fail("a listing that does not succeed");
  } catch (const EInvalidImage& error) {
    if (error.Message().rfind(path + " is not a valid memory image: ", 0) != 0)
      Fail("refusal that does not name the file: " + error.Message());
    if (ReaderAccepts(bytes)) Fail("the command refuses an image the reader accepts");
    return 0;
  } catch (const std::exception& error) {
    Fail(std::string("unexpected error: ") + error.what());
  }
  if (output.Text().rfind("image: ", 0) != 0) Fail("listing without its first line");
  if (!ReaderAccepts(bytes)) Fail("the command lists an image the reader refuses");
  return 0;
}
