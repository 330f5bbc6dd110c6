#include "sim/simulated_state.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/rtl/temp_folder.h"
#include "support/child_process.h"

namespace vemrak::sim {
namespace {

using ::testing::HasSubstr;

std::string HolderMessage(const std::string& path) {
  try {
    const StateLock second(path);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return {};
}

// One program at a time: a second one is told who holds the instrument, and may take it once the
// first has let go.
TEST(StateLock, KeepsTheStateToOneProgramAndNamesTheHolder) {
  const testing::TempFolder folder;
  const std::string path = folder.Path("state/instrument.bin");
  std::optional<StateLock> first;
  first.emplace(path);
  EXPECT_THAT(HolderMessage(path),
              HasSubstr("The simulated instrument " + path + " is in use by "));
  EXPECT_THAT(HolderMessage(path), HasSubstr("(pid " + std::to_string(::getpid()) + ")"));
  first.reset();
  EXPECT_EQ(HolderMessage(path), "");
}

// The command-line tool on a simulated instrument that another program holds: it names the holder
// and ends with status 1, touching nothing.
TEST(StateLock, ToolOnAHeldInstrumentNamesTheHolderAndFails) {
  const testing::TempFolder folder;
  const testing::TempFolder logs;
  const std::string path = folder.Path("instrument.bin");
  const StateLock held(path);
  const testing::ChildOutcome outcome =
      testing::RunChild({VEMRAK2_BINARY, "--simulate", "--simulate-state", path, "erase"}, logs);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_THAT(outcome.err, HasSubstr("The simulated instrument " + path + " is in use by "));
  EXPECT_THAT(outcome.err, HasSubstr("(pid " + std::to_string(::getpid()) + ")"));
  EXPECT_EQ(outcome.out, "");
}

}  // namespace
}  // namespace vemrak::sim
