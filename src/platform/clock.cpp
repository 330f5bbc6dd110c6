/*
 * SteadyClock reads std::chrono::steady_clock and blocks the calling thread to wait.
 */
#include "platform/clock.h"

#include <thread>

namespace vemrak {

Clock::time_point SteadyClock::Now() const {
  return time_point(
      std::chrono::duration_cast<duration>(std::chrono::steady_clock::now().time_since_epoch()));
}

void SteadyClock::SleepUntil(time_point when) {
  const duration left = when - Now();
  // A target already past returns at once, without sleeping.
  if (left > duration::zero()) std::this_thread::sleep_for(left);
}

}  // namespace vemrak
