#include "platform/termination.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vemrak {
namespace {

using namespace std::chrono_literals;

// Each case runs in a child process of its own: a caught signal is remembered for good.

// Waits up to a second for `flag`.
bool Eventually(const std::atomic<bool>& flag) {
  for (int i = 0; i < 100 && !flag; ++i)
    std::this_thread::sleep_for(10ms);
  return flag;
}

TEST(TerminationGuardDeathTest, ASignalAsksTheProgramToEndAndEndsItAfterCleanUp) {
  EXPECT_EXIT(
      {
        std::atomic<bool> told{false};
        {
          const TerminationGuard guard([&told] { told = true; });
          if (TerminationRequested()) std::exit(3);
          std::raise(SIGTERM);
          // Still running: the signal only asked.
          if (!Eventually(told) || !TerminationRequested()) std::exit(4);
        }
        std::fputs("cleaned up\n", stderr);
        TerminationGuard::EndBySignal();
        std::exit(5);
      },
      ::testing::KilledBySignal(SIGTERM), "cleaned up");
}

TEST(TerminationGuardDeathTest, ASecondSignalEndsTheProgramAtOnce) {
  EXPECT_EXIT(
      {
        const TerminationGuard guard;
        std::raise(SIGINT);
        std::fputs("first one caught\n", stderr);
        std::raise(SIGINT);
        std::exit(6);
      },
      ::testing::KilledBySignal(SIGINT), "first one caught");
}

TEST(TerminationGuardDeathTest, WithoutASignalNothingHappens) {
  EXPECT_EXIT(
      {
        { const TerminationGuard guard; }
        TerminationGuard::EndBySignal();
        std::exit(TerminationRequested() ? 7 : 0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vemrak
