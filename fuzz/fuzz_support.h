// What the fuzz targets share: a scratch folder for the files they hand to the program, and the
// way a broken rule ends the run so that libFuzzer keeps the input as a crash.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vemrak::fuzz {

[[noreturn]] void Fail(const std::string& what);

// A folder of this process, made on first use and removed at exit.
const std::string& WorkFolder();

// Replaces the file at `path` by exactly `bytes`.
void WriteWholeFile(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace vemrak::fuzz
