// The checks a load runs before it touches the instrument.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vemrak::cli {

// Fails, before the instrument is touched, on a file that cannot be read and, unless `force`, on
// files that "check" reports errors for (the errors printed on standard error). A file that goes
// ahead with findings gets the first few and their count on standard error.
void CheckFilesBeforeSending(const std::vector<std::string>& files, bool force);

// Adds --force, which lets through files that CheckFilesBeforeSending refuses; `verb` says what
// the command does with them ("Load").
void AddForceFlag(CLI::App& command, bool& force, const std::string& verb);

}  // namespace vemrak::cli
