// The checks a load runs before it touches the instrument.
#pragma once

#include <string>
#include <vector>

namespace vemrak::cli {

// Checks every file as "check" does. For files with errors, no section, no text or headers whose
// rows would be ignored, prints those findings on standard error and throws CommandFailure, so
// that nothing is sent.
void RefuseFilesWithProblems(const std::vector<std::string>& files);

}  // namespace vemrak::cli
