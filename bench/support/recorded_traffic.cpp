/*
 * Drives a backend from recorded driver calls in two ways. TrafficPlayer makes the recorded calls
 * again on a target backend, and maps each recorded handle to the one the target hands out.
 * CannedBackend answers calls from the script by position: Next matches each call's kind and key
 * argument against the next entry. The first mismatch clears faithful_ until Rewind.
 */
#include "support/recorded_traffic.h"

#include <algorithm>

namespace vemrak::bench {

void TrafficPlayer::Play(std::span<const sim::TrafficEntry> calls) {
  for (const sim::TrafficEntry& call : calls) {
    // A handle that was never opened, or was already closed, is passed on as null.
    const FT_HANDLE handle = handles_.contains(call.handle) ? handles_[call.handle] : nullptr;
    switch (call.call) {
      case sim::Call::kListDevices: {
        std::uint32_t count = 0;
        target_.ListDevices(&count);
        break;
      }
      case sim::Call::kOpen: {
        FT_HANDLE opened = nullptr;
        // Only an Open that succeeds is mapped, so later calls on a failed handle reach the target
        // with null.
        if (target_.Open(static_cast<int>(call.argument), &opened) == FT_OK)
          handles_[call.handle] = opened;
        break;
      }
      case sim::Call::kClose:
        target_.Close(handle);
        // The mapping is dropped even if the target's Close fails.
        handles_.erase(call.handle);
        break;
      case sim::Call::kSetBaudRate:
        target_.SetBaudRate(handle, call.argument);
        break;
      case sim::Call::kSetFlowControl:
        target_.SetFlowControl(handle, static_cast<std::uint16_t>(call.argument), 0, 0);
        break;
      case sim::Call::kSetTimeouts:
        // One recorded value serves as both timeouts, because a recorded timeout call keeps only
        // one argument and CannedBackend matches only readMs.
        target_.SetTimeouts(handle, call.argument, call.argument);
        break;
      case sim::Call::kPurge:
        target_.Purge(handle, call.argument);
        break;
      case sim::Call::kRead: {
        // The scratch buffer only grows and is reused by every read. What the target reads into it
        // is discarded.
        if (scratch_.size() < call.argument) scratch_.resize(call.argument);
        std::uint32_t received = 0;
        target_.Read(handle, scratch_.data(), call.argument, &received);
        break;
      }
      case sim::Call::kWrite: {
        std::uint32_t written = 0;
        target_.Write(handle, call.data.data(), static_cast<std::uint32_t>(call.data.size()),
                      &written);
        break;
      }
    }
  }
}

// A mismatch does not advance next_, so every later call is compared with the same entry and also
// fails with FT_IO_ERROR.
const sim::TrafficEntry* CannedBackend::Next(sim::Call call, std::uint32_t argument) {
  if (next_ >= script_.size() || script_[next_].call != call ||
      script_[next_].argument != argument) {
    faithful_ = false;
    return nullptr;
  }
  return &script_[next_++];
}

FT_STATUS CannedBackend::ListDevices(std::uint32_t* count) {
  // Matches on the call alone: the recorded argument is the count to hand back, not an input to
  // compare.
  if (next_ >= script_.size() || script_[next_].call != sim::Call::kListDevices) {
    faithful_ = false;
    return FT_IO_ERROR;
  }
  const sim::TrafficEntry& entry = script_[next_++];
  *count = entry.argument;
  return entry.status;
}

FT_STATUS CannedBackend::Open(int index, FT_HANDLE* handle) {
  const sim::TrafficEntry* entry = Next(sim::Call::kOpen, static_cast<std::uint32_t>(index));
  if (entry == nullptr) return FT_IO_ERROR;
  if (entry->status == FT_OK) *handle = entry->handle;
  return entry->status;
}

FT_STATUS CannedBackend::Close(FT_HANDLE /*handle*/) {
  // Recorded Close entries must carry argument 0 to match, because the handle is not compared.
  const sim::TrafficEntry* entry = Next(sim::Call::kClose, 0);
  return entry == nullptr ? FT_IO_ERROR : entry->status;
}

FT_STATUS CannedBackend::SetBaudRate(FT_HANDLE /*handle*/, std::uint32_t baud) {
  const sim::TrafficEntry* entry = Next(sim::Call::kSetBaudRate, baud);
  return entry == nullptr ? FT_IO_ERROR : entry->status;
}

FT_STATUS CannedBackend::SetFlowControl(FT_HANDLE /*handle*/, std::uint16_t flow,
                                        std::uint8_t /*xon*/, std::uint8_t /*xoff*/) {
  const sim::TrafficEntry* entry = Next(sim::Call::kSetFlowControl, flow);
  return entry == nullptr ? FT_IO_ERROR : entry->status;
}

FT_STATUS CannedBackend::SetTimeouts(FT_HANDLE /*handle*/, std::uint32_t readMs,
                                     std::uint32_t /*writeMs*/) {
  const sim::TrafficEntry* entry = Next(sim::Call::kSetTimeouts, readMs);
  return entry == nullptr ? FT_IO_ERROR : entry->status;
}

FT_STATUS CannedBackend::Purge(FT_HANDLE /*handle*/, std::uint32_t mask) {
  const sim::TrafficEntry* entry = Next(sim::Call::kPurge, mask);
  return entry == nullptr ? FT_IO_ERROR : entry->status;
}

FT_STATUS CannedBackend::Read(FT_HANDLE /*handle*/, std::uint8_t* buffer, std::uint32_t count,
                              std::uint32_t* received) {
  *received = 0;
  const sim::TrafficEntry* entry = Next(sim::Call::kRead, count);
  if (entry == nullptr) return FT_IO_ERROR;
  // The recorded reply is copied in full, and received reports its length rather than count.
  std::copy(entry->data.begin(), entry->data.end(), buffer);
  *received = static_cast<std::uint32_t>(entry->data.size());
  return entry->status;
}

FT_STATUS CannedBackend::Write(FT_HANDLE /*handle*/, const std::uint8_t* /*buffer*/,
                               std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  const sim::TrafficEntry* entry = Next(sim::Call::kWrite, count);
  if (entry == nullptr) return FT_IO_ERROR;
  *written = count;
  return entry->status;
}

}  // namespace vemrak::bench
