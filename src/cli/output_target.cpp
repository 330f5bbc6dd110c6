/*
 * Decides where a command's output bytes go: to a named file, replaced whole through
 * WriteFileReplacing, or to standard output when the name is "-". RefuseOutputOverInput is meant
 * to be called before anything is written, so that an output reaching an input file stops the
 * command with CommandFailure.
 */
#include "cli/output_target.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/command.h"
#include "cli/file_io.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {

bool IsStandardOutput(const std::string& output) {
  return output == kStandardOutputName;
}

void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs) {
  if (IsStandardOutput(output)) return;
  for (const std::string& input : inputs) {
    std::error_code error;
    // An output that does not exist yet sets `error`, and equivalent then returns false, so it
    // passes.
    if (!std::filesystem::equivalent(output, input, error)) continue;
    throw CommandFailure("The output " + output + " is the input file " + input +
                         ", which would be overwritten: choose another output name. Nothing was "
                         "written.");
  }
}

void WriteOutput(const std::string& output, std::span<const std::uint8_t> bytes) {
  if (!IsStandardOutput(output)) {
    WriteFileReplacing(output, bytes);
    return;
  }
  std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
  // The flush comes before the check so that bytes still held in the stream's buffer are counted.
  std::cout.flush();
  if (!std::cout) throw rtl::EWriteError("Cannot write to standard output");
}

}  // namespace vemrak::cli
