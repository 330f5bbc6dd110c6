// Time as the driver backends see it. The real backend waits on the steady clock; the simulated
// instrument and the test fakes run on a ManualClock, so a time-out costs no real time while a
// test can still tell how long an operation would have taken.
#pragma once

#include <chrono>

namespace vemrak {

class Clock {
 public:
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;

  virtual ~Clock() = default;
  virtual time_point Now() const = 0;
  virtual void SleepUntil(time_point when) = 0;
  void SleepFor(duration span) { SleepUntil(Now() + span); }
};

class SteadyClock final : public Clock {
 public:
  time_point Now() const override;
  void SleepUntil(time_point when) override;
};

// Advances only when asked; sleeping moves it forward at once.
class ManualClock final : public Clock {
 public:
  time_point Now() const override { return now_; }
  void SleepUntil(time_point when) override {
    if (when > now_) now_ = when;
  }
  void Advance(duration span) { now_ += span; }
  duration Elapsed() const { return now_.time_since_epoch(); }

 private:
  time_point now_{};
};

}  // namespace vemrak
