// The checks a load runs before it touches the instrument.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

namespace vemrak::cli {

// Fails, before the instrument is touched, on a file that cannot be read and, unless `force`,
// as RefuseFilesWithProblems does.
void CheckFilesBeforeSending(const std::vector<std::string>& files, bool force);

// Adds --force, which lets through files that RefuseFilesWithProblems refuses; `verb` says what
// the command does with them ("Load").
void AddForceFlag(CLI::App& command, bool& force, const std::string& verb);

// Checks every file as "check" does. For files with errors (the ones "check" reports without
// --strict), prints those errors on standard error and throws CommandFailure, so that nothing is
// sent.
void RefuseFilesWithProblems(const std::vector<std::string>& files);

}  // namespace vemrak::cli
