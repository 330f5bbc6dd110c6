// Driver traffic recorded from the simulated instrument, used two ways to tell the program's CPU
// time from the simulator's: played into a fresh simulator (the simulator alone), and answered
// from the recording at the cost of a copy (the program alone).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "platform/ft_backend.h"
#include "sim/sim_backend.h"

namespace vemrak::bench {

// Makes the recorded calls again, on `target`, with the handles that it hands out.
class TrafficPlayer {
 public:
  explicit TrafficPlayer(ft::Backend& target) : target_(target) {}
  void Play(std::span<const sim::TrafficEntry> calls);

 private:
  ft::Backend& target_;
  std::map<FT_HANDLE, FT_HANDLE> handles_;
  std::vector<std::uint8_t> scratch_;
};

// Answers each call with what the simulator answered in the recording. The calls must come in
// the recorded order with the recorded lengths; anything else is answered FT_IO_ERROR.
class CannedBackend final : public ft::Backend {
 public:
  explicit CannedBackend(std::vector<sim::TrafficEntry> script) : script_(std::move(script)) {}

  void Rewind() {
    next_ = 0;
    faithful_ = true;
  }
  // Every call since the rewind matched the recording, and all of it was used.
  bool Faithful() const { return faithful_ && next_ == script_.size(); }

  FT_STATUS ListDevices(std::uint32_t* count) override;
  FT_STATUS Open(int index, FT_HANDLE* handle) override;
  FT_STATUS Close(FT_HANDLE handle) override;
  FT_STATUS SetBaudRate(FT_HANDLE handle, std::uint32_t baud) override;
  FT_STATUS SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                           std::uint8_t xoff) override;
  FT_STATUS SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) override;
  FT_STATUS Purge(FT_HANDLE handle, std::uint32_t mask) override;
  FT_STATUS Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                 std::uint32_t* received) override;
  FT_STATUS Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                  std::uint32_t* written) override;

 private:
  // The recorded call that answers this one, or null when it does not match.
  const sim::TrafficEntry* Next(sim::Call call, std::uint32_t argument);

  std::vector<sim::TrafficEntry> script_;
  std::size_t next_ = 0;
  bool faithful_ = true;
};

}  // namespace vemrak::bench
