/*
 * Sends a command's output either to standard output, for "-", or through platform::OutputFile for
 * anything else. It also checks the output name before anything is written. The check that refuses
 * an output naming an input, and the check for an unwritable output, also run as CLI11 option
 * checks, so they fail while the command line is parsed.
 */
#include "cli/output/output_target.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "cli/command.h"
#include "platform/output_file.h"
#include "platform/rtl/errors.h"

namespace vemrak::cli {
namespace {

namespace fs = std::filesystem;

void WriteStandardOutput(std::span<const std::uint8_t> bytes) {
  std::cout.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
  // The flush comes before the stream test so that a failed write to a closed pipe is caught here.
  std::cout.flush();
  if (!std::cout) throw rtl::EWriteError("Cannot write to standard output");
}

}  // namespace

bool IsStandardOutput(const std::string& output) {
  return output == kStandardOutputName;
}

void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs) {
  if (IsStandardOutput(output)) return;
  for (const std::string& input : inputs) {
    std::error_code error;
    // With the error_code overload, a missing output or input compares unequal instead of
    // throwing, so a new output name passes.
    if (!fs::equivalent(output, input, error)) continue;
    throw CommandFailure("The output " + output + " is the input file " + input +
                         ", which would be overwritten: choose another output name. Nothing was "
                         "written.");
  }
}

std::string OutputProblem(const std::string& output) {
  if (IsStandardOutput(output)) return {};
  return platform::OutputFile(output).Problem();
}

void RefuseOutputOverInputOnTheLine(const std::string& option, const std::string& output,
                                    const std::vector<std::string>& inputs) {
  if (output.empty()) return;
  try {
    RefuseOutputOverInput(output, inputs);
  } catch (const CommandFailure& failure) {
    // Rethrown as a ValidationError of `option`, so CLI11 reports it as a usage error.
    throw CLI::ValidationError(option, failure.what());
  }
}

CLI::Validator WritableOutput() {
  // CLI11 treats an empty returned string as passing, which OutputProblem gives for a usable
  // output.
  return CLI::Validator([](std::string& output) { return OutputProblem(output); }, "FILE");
}

void WriteOutput(const std::string& output, std::span<const std::uint8_t> bytes) {
  if (IsStandardOutput(output)) return WriteStandardOutput(bytes);
  platform::OutputFile(output).Write(bytes);
}

}  // namespace vemrak::cli
