// What "load" tells its user once the loader's communication has been reset.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/programming/memory_programming.h"

namespace vemrak::cli {

// The image that was written and verified.
std::string LoadSuccessText(const LoadOutcome& outcome, std::size_t fileCount);

// One line for a load that failed on device `index`: the reply that did not arrive and how far the
// load came, or the page the loader did not accept when the write stopped early, the first byte
// where the read-back differs (offset, file and row of `files`, expected and read byte, how many
// bytes and pages differ), and what to do next.
std::string LoadFailureText(const LoadOutcome& outcome, int index,
                            const std::vector<std::string>& files);

}  // namespace vemrak::cli
