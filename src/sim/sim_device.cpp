#include "sim/sim_device.h"

#include <algorithm>

namespace vemrak::sim {

SimDevice::SimDevice(std::unique_ptr<Firmware> firmware) : firmware_(std::move(firmware)) {}

void SimDevice::SetPacing(const Pacing& pacing) {
  pacing_ = pacing;
  chip_.Configure(pacing.latencyTimer, pacing.usbFrames ? duration(kUsbFrame) : duration::zero());
}

SimDevice::duration SimDevice::LineByteTime() const {
  return pacing_.lineRate ? ByteTime(baud_) : duration::zero();
}

void SimDevice::Write(std::span<const std::uint8_t> bytes, time_point now) {
  time_point at = std::max(now, hostLineFree_);
  for (std::uint8_t byte : bytes) {
    at += LineByteTime();
    // Replies that left before this byte arrived are safe from what the byte may do (a reset).
    EmitUntil(at, true);
    firmware_->Receive(byte);
    NoteReplies(at);
  }
  hostLineFree_ = at;
}

void SimDevice::NoteReplies(time_point readyAt) {
  const std::uint64_t pending = firmware_->PendingReply();
  if (pending < batchedBytes_) {
    // The firmware threw its unsent replies away; what remains is new.
    batches_.clear();
    batchedBytes_ = 0;
  }
  if (pending > batchedBytes_) batches_.push_back({pending - batchedBytes_, readyAt});
  batchedBytes_ = pending;
}

std::optional<SimDevice::time_point> SimDevice::NextEmission() const {
  if (batches_.empty()) return std::nullopt;
  return std::max(deviceLineFree_, batches_.front().readyAt) + LineByteTime();
}

void SimDevice::EmitOne(bool keep) {
  const time_point at = *NextEmission();
  std::uint8_t byte = 0;
  if (firmware_->TakeReply(std::span(&byte, 1)) == 0) {
    batches_.clear();
    batchedBytes_ = 0;
    return;
  }
  if (keep) chip_.Arrive(byte, at);
  deviceLineFree_ = at;
  --batchedBytes_;
  if (--batches_.front().bytes == 0) batches_.pop_front();
}

void SimDevice::EmitUntil(time_point moment, bool keep) {
  for (auto next = NextEmission(); next && *next <= moment; next = NextEmission()) {
    EmitOne(keep);
  }
}

SimDevice::ReadResult SimDevice::Read(std::span<std::uint8_t> buffer, time_point now,
                                      duration timeout) {
  if (buffer.empty()) return {0, now};
  const time_point deadline = now + timeout;
  // Bring over only as much as this read needs: a page read may be far longer than one call.
  while (chip_.SealedBytes() < buffer.size()) {
    const auto next = NextEmission();
    if (chip_.OpenPacketDue(next, deadline)) {
      chip_.SealOpenPacket();
    } else if (next && *next <= deadline) {
      EmitOne(true);
    } else {
      break;
    }
  }
  const auto complete = chip_.AvailableAt(buffer.size());
  const time_point returnAt =
      complete && *complete <= deadline ? std::max(now, *complete) : deadline;
  return {chip_.Take(buffer, returnAt), returnAt};
}

void SimDevice::PurgeReceive(time_point now) {
  chip_.Clear();
  // Dropped as they come rather than collected first: a page read can be gigabytes long.
  EmitUntil(now, false);
}

void SimDevice::PowerCycle() {
  firmware_->PowerCycle();
  batches_.clear();
  batchedBytes_ = 0;
  chip_.Clear();
  hostLineFree_ = {};
  deviceLineFree_ = {};
}

}  // namespace vemrak::sim
