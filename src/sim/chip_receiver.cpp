/*
 * Models when reply bytes reach the host. bytes_ holds every byte not yet taken, and sealed_
 * records each finished packet's size and hand-over time, so the front of bytes_ always belongs to
 * the front packet. Arrive grows the open packet and seals it when it is full or when a byte comes
 * after its timer ran out. OpenPacketDue and SealOpenPacket let the caller seal it when the timer
 * expires. Take moves out only bytes whose packet has been handed over.
 */
#include "sim/chip_receiver.h"

#include <algorithm>

#include "sim/pacing.h"

namespace vemrak::sim {

void ChipReceiver::Configure(duration latencyTimer, duration usbFrame) {
  latencyTimer_ = latencyTimer;
  usbFrame_ = usbFrame;
}

ChipReceiver::time_point ChipReceiver::NextFrame(time_point ready) const {
  if (usbFrame_ <= duration::zero()) return ready;
  const auto since = ready.time_since_epoch();
  // Rounds up to a whole frame since the epoch: with a frame of 1000 ticks, 2300 gives 3000 and
  // 2000 stays 2000.
  const auto frames = (since + usbFrame_ - duration(1)) / usbFrame_;
  return time_point(frames * usbFrame_);
}

void ChipReceiver::Arrive(std::uint8_t byte, time_point at) {
  // A byte exactly at the timer's end still joins; only a later one seals the old packet first.
  if (openSize_ > 0 && at > openLast_ + latencyTimer_) SealOpenPacket();
  bytes_.push_back(byte);
  ++openSize_;
  openLast_ = at;
  if (openSize_ == kPacketPayload) {
    sealed_.push_back({NextFrame(at), openSize_});
    sealedBytes_ += openSize_;
    openSize_ = 0;
  }
}

bool ChipReceiver::OpenPacketDue(std::optional<time_point> next, time_point horizon) const {
  if (openSize_ == 0) return false;
  const time_point timerRunsOut = openLast_ + latencyTimer_;
  return NextFrame(timerRunsOut) <= horizon && (!next || *next > timerRunsOut);
}

void ChipReceiver::SealOpenPacket() {
  if (openSize_ == 0) return;
  sealed_.push_back({NextFrame(openLast_ + latencyTimer_), openSize_});
  sealedBytes_ += openSize_;
  openSize_ = 0;
}

std::optional<ChipReceiver::time_point> ChipReceiver::AvailableAt(std::size_t count) const {
  std::size_t covered = 0;
  for (const Packet& packet : sealed_) {
    covered += packet.size;
    if (covered >= count) return packet.handOver;
  }
  return std::nullopt;
}

std::size_t ChipReceiver::Take(std::span<std::uint8_t> out, time_point by) {
  std::size_t taken = 0;
  while (taken < out.size() && !sealed_.empty() && sealed_.front().handOver <= by) {
    Packet& packet = sealed_.front();
    const std::size_t count = std::min(out.size() - taken, packet.size);
    std::copy_n(bytes_.begin(), count, out.begin() + static_cast<std::ptrdiff_t>(taken));
    bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(count));
    packet.size -= count;
    sealedBytes_ -= count;
    taken += count;
    if (packet.size == 0) sealed_.pop_front();
  }
  return taken;
}

void ChipReceiver::Clear() {
  bytes_.clear();
  sealed_.clear();
  sealedBytes_ = 0;
  openSize_ = 0;
}

}  // namespace vemrak::sim
