// The receive side of a simulated FTDI chip: reply bytes come in from the device's serial line
// and go to the host in USB packets. A packet is handed over when its 62-byte payload is full,
// or when the latency timer runs out after its last byte; either way at the start of the next
// USB frame. Bytes handed over stay in the driver's buffer until the host reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>

#include "platform/clock.h"

namespace vemrak::sim {

class ChipReceiver {
 public:
  using time_point = Clock::time_point;
  using duration = Clock::duration;

  // A zero frame hands packets over at the moment they are ready.
  void Configure(duration latencyTimer, duration usbFrame);

  // A byte from the device finished arriving at `at`; bytes come in order of time.
  void Arrive(std::uint8_t byte, time_point at);
  // Whether the part-filled packet is handed over by `horizon` before another byte could join
  // it; `next` is when the device's next byte arrives, if it has one on its way.
  bool OpenPacketDue(std::optional<time_point> next, time_point horizon) const;
  void SealOpenPacket();

  // Bytes in packets whose hand-over time is fixed, read or not.
  std::size_t SealedBytes() const { return sealedBytes_; }
  // When the first `count` of those bytes are all with the host; none when they are not sealed.
  std::optional<time_point> AvailableAt(std::size_t count) const;
  // Moves bytes handed over by `by` into `out`, oldest first; returns how many.
  std::size_t Take(std::span<std::uint8_t> out, time_point by);
  void Clear();

 private:
  struct Packet {
    time_point handOver;
    std::size_t size;
  };

  time_point NextFrame(time_point ready) const;

  duration latencyTimer_{};
  duration usbFrame_{};
  std::deque<std::uint8_t> bytes_;  // sealed packets' bytes, then the open packet's
  std::deque<Packet> sealed_;
  std::size_t sealedBytes_ = 0;
  std::size_t openSize_ = 0;
  time_point openLast_{};
};

}  // namespace vemrak::sim
