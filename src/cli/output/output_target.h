// Where a command's output goes, and how it gets there without destroying what stood at that
// name: standard output for "-", anything else through platform::OutputFile (a regular file
// replaced all at once, a link's target where the link may be followed, or a device, FIFO or
// socket written in place).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vemrak::cli {

// The output name that stands for standard output.
inline constexpr char kStandardOutputName[] = "-";

bool IsStandardOutput(const std::string& output);

// Throws CommandFailure when `output` is one of `inputs`: the same file, also under another name
// or through a link. Nothing is written then.
void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs);

// Why nothing could be written at `output`, as a sentence without a final full stop; empty when
// it can take an output: a folder, a disk, a missing or closed folder, and a link in a shared
// sticky folder (/tmp) that another user may have planted are refused.
std::string OutputProblem(const std::string& output);

// OutputProblem as an option's check, so that an output that cannot be written ends the command
// line as a usage error before anything is sent to an instrument.
CLI::Validator WritableOutput();

// RefuseOutputOverInput while the command line is read, so that such an output is a usage error
// (status 2) of `option`, found before anything else happens.
void RefuseOutputOverInputOnTheLine(const std::string& option, const std::string& output,
                                    const std::vector<std::string>& inputs);

// Puts `bytes` at `output`:
// - "-": standard output;
// - a regular file, or a name not taken yet: a new file beside it replaces it all at once, with
//   the replaced file's own mode and (where the system lets us) owner, so that a failure leaves
//   the old file as it was;
// - a symbolic link: followed to its last target, which is replaced the same way, but only where
//   the kernel's protected-links rule would follow it (in a sticky folder everyone may write to,
//   only a link of this user's or of the folder's owner);
// - a character device, FIFO or socket: written in place, never replaced.
// Throws rtl::EFCreateError when the output cannot be opened and rtl::EWriteError when the bytes
// could not all be written.
void WriteOutput(const std::string& output, std::span<const std::uint8_t> bytes);

}  // namespace vemrak::cli
