// What runs on the far side of a simulated FTDI chip: it takes the host's bytes one by one and
// keeps the reply bytes it has produced until the chip pulls them off its serial line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

namespace vemrak::sim {

class Firmware {
 public:
  virtual ~Firmware() = default;

  virtual void Receive(std::uint8_t byte) = 0;
  // Reply bytes produced and not yet taken. 64 bits wide: a page read can ask for up to
  // 65535 pages of 65535 bytes, which is produced lazily.
  virtual std::uint64_t PendingReply() const = 0;
  // Moves up to out.size() pending reply bytes into `out`, oldest first; returns how many.
  virtual std::size_t TakeReply(std::span<std::uint8_t> out) = 0;
  // Power-on state of the communication side: half-received requests and unsent replies are
  // lost. What the device stores (a loader's memory) survives.
  virtual void PowerCycle() = 0;
};

// A device that opens but never says anything.
class SilentFirmware final : public Firmware {
 public:
  void Receive(std::uint8_t) override {}
  std::uint64_t PendingReply() const override { return 0; }
  std::size_t TakeReply(std::span<std::uint8_t>) override { return 0; }
  void PowerCycle() override {}
};

// Some other serial device: it sends every byte straight back, so it answers the greeting, but
// not as a loader would.
class EchoFirmware final : public Firmware {
 public:
  void Receive(std::uint8_t byte) override { pending_.push_back(byte); }
  std::uint64_t PendingReply() const override { return pending_.size(); }
  std::size_t TakeReply(std::span<std::uint8_t> out) override;
  void PowerCycle() override { pending_.clear(); }

 private:
  std::deque<std::uint8_t> pending_;
};

}  // namespace vemrak::sim
