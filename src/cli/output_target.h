// Where a command's output file goes: a file that is none of the command's inputs, or standard
// output for "-".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vemrak::cli {

// The output name that stands for standard output.
inline constexpr char kStandardOutputName[] = "-";

bool IsStandardOutput(const std::string& output);

// Throws CommandFailure when `output` is one of `inputs`: the same file, also under another name
// or through a link. Nothing is written then.
void RefuseOutputOverInput(const std::string& output, const std::vector<std::string>& inputs);

// Writes `bytes` to standard output for "-", otherwise puts them at `output` as
// WriteFileReplacing does. Throws rtl::EWriteError when standard output takes not all of them.
void WriteOutput(const std::string& output, std::span<const std::uint8_t> bytes);

}  // namespace vemrak::cli
