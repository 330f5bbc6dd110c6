/*
 * Implements the scripted libftdi port and bus for the backend's tests. Each setting call goes
 * through Setting, which logs it in the shared PortState and returns the scripted result for its
 * name. ReadData drains libftdi's buffer, then pulls arrivals one Transfer at a time, and Transfer
 * moves the clock with SleepUntil. The bus gives each open a new PortState, kept in `ports`, and
 * takes interfaces out of kernelDriver into taken_. GiveBack returns them.
 */
#include "platform/libftdi/fake_chip_bus.h"

#include <libusb.h>

#include <algorithm>
#include <utility>

namespace vemrak::libftdi::testing {

int FakeChipPort::SetBaudRate(int baud) {
  return Setting("SetBaudRate " + std::to_string(baud));
}

int FakeChipPort::SetDataFormat8N1() {
  return Setting("SetDataFormat8N1");
}

int FakeChipPort::SetFlowControl(FlowMode mode) {
  // The name is picked by the numeric value of `mode`, so this order has to follow FlowMode's
  // order: None, RtsCts, DtrDsr.
  static const char* const kNames[] = {"None", "RtsCts", "DtrDsr"};
  return Setting(std::string("SetFlowControl ") + kNames[static_cast<int>(mode)]);
}

int FakeChipPort::SetXonXoff(std::uint8_t xon, std::uint8_t xoff) {
  return Setting("SetXonXoff " + std::to_string(xon) + " " + std::to_string(xoff));
}

int FakeChipPort::SetLatencyTimer(std::chrono::milliseconds latency) {
  const int result = Setting("SetLatencyTimer " + std::to_string(latency.count()));
  // The latency is stored only when the call succeeds, so a scripted failure leaves
  // GetLatencyTimer reporting the old value (16 until set).
  if (result >= 0) state_->latencyMs = static_cast<std::uint8_t>(latency.count());
  return result;
}

int FakeChipPort::GetLatencyTimer(std::uint8_t* milliseconds) {
  const int result = Setting("GetLatencyTimer");
  if (result >= 0) *milliseconds = state_->latencyMs;
  return result;
}

int FakeChipPort::FlushReceived() {
  // The buffer is cleared before Setting, so it is dropped even when "FlushReceived" is scripted
  // to fail.
  state_->libftdiBuffer.clear();
  return Setting("FlushReceived");
}

int FakeChipPort::FlushTransmitted() {
  return Setting("FlushTransmitted");
}

int FakeChipPort::Setting(const std::string& call) {
  state_->calls.push_back(call);
  // The key is the call up to its first space: "SetBaudRate 12" looks up "SetBaudRate". A name
  // that is not scripted gives 0.
  const std::string name = call.substr(0, call.find(' '));
  const auto failure = state_->failing.find(name);
  return failure == state_->failing.end() ? 0 : failure->second;
}

int FakeChipPort::ReadData(std::uint8_t* buffer, int size, std::chrono::milliseconds usbTimeout) {
  PortState& state = *state_;
  ++state.readCalls;
  state.readTimeouts.push_back(usbTimeout);
  std::deque<std::uint8_t>& held = state.libftdiBuffer;
  int copied = 0;
  auto take = [&](int count) {
    std::copy_n(held.begin(), count, buffer + copied);
    held.erase(held.begin(), held.begin() + count);
    copied += count;
  };
  // A request the buffer can fill needs no transfer and no time. For example, with 10 bytes held
  // and size 4, it copies 4 and leaves 6.
  if (static_cast<std::size_t>(size) <= held.size()) {
    take(size);
    return size;
  }
  // Otherwise everything held goes out first, then transfers run until `size` bytes have been
  // copied.
  take(static_cast<int>(held.size()));
  while (copied < size) {
    std::vector<std::uint8_t> bytes;
    const int result = Transfer(usbTimeout, bytes);
    // The error is returned even after bytes were copied: they sit in `buffer`, are gone from
    // `held`, and the count is lost.
    if (result < 0) return result;
    // Only kStatusOnly gets here with no bytes; it ends the call short with what was copied. Under
    // kTimeout, a silent transfer returns LIBUSB_ERROR_TIMEOUT instead.
    if (bytes.empty()) return copied;
    held.insert(held.end(), bytes.begin(), bytes.end());
    // Bytes beyond `size` stay in `held` for the next call, like libftdi's read buffer.
    take(std::min(size - copied, static_cast<int>(held.size())));
  }
  return copied;
}

int FakeChipPort::Transfer(std::chrono::milliseconds usbTimeout, std::vector<std::uint8_t>& bytes) {
  PortState& state = *state_;
  // std::exchange resets the error to 0, so exactly one transfer fails.
  if (state.nextTransferError != 0) return std::exchange(state.nextTransferError, 0);
  // Worked example: now is 0, usbTimeout is 100 ms and an arrival is due at 30 ms. Under kTimeout
  // the wait ends at 100 ms, so the arrival comes and the clock moves to 30 ms. Under kStatusOnly
  // the wait ends at 1 ms, so the transfer returns empty at 1 ms.
  const Clock::time_point wait =
      state.clock.Now() + (state.emptyRead == EmptyRead::kTimeout ? usbTimeout : kChipLatency);
  // Only the front arrival is checked, so arrivals have to be queued in time order, as the tests'
  // Arrive calls do.
  const bool arrives = !state.arrivals.empty() && state.arrivals.front().at <= wait;
  if (!arrives) {
    state.clock.SleepUntil(wait);
    return state.emptyRead == EmptyRead::kTimeout ? LIBUSB_ERROR_TIMEOUT : 0;
  }
  state.clock.SleepUntil(state.arrivals.front().at);
  bytes = std::move(state.arrivals.front().bytes);
  state.arrivals.pop_front();
  return 0;
}

int FakeChipPort::WriteData(const std::uint8_t* buffer, int size,
                            std::chrono::milliseconds usbTimeout) {
  state_->writeTimeouts.push_back(usbTimeout);
  // The timeout is recorded before the scripted failure, so writeTimeouts also lists failed
  // writes; nothing is added to `written`.
  if (state_->writeResult < 0) return state_->writeResult;
  state_->written.insert(state_->written.end(), buffer, buffer + size);
  return size;
}

void FakeChipBus::Attach(std::uint8_t bus, std::vector<std::uint8_t> ports,
                         std::uint16_t productId) {
  ChipDevice device;
  device.location.bus = bus;
  device.location.ports = std::move(ports);
  device.productId = productId;
  list.devices.push_back(device);
  // The list's code is the device count, the value the backend gets from a successful listing; a
  // test makes listing fail by setting it negative.
  list.code = static_cast<int>(list.devices.size());
}

void FakeChipBus::FailOpen(const ChipLocation& location, OpenAttempt attempt) {
  failures_[location] = std::move(attempt);
}

OpenAttempt FakeChipBus::Open(const ChipLocation& location, int interfaceIndex) {
  opened.push_back({location, interfaceIndex});
  OpenAttempt attempt;
  // A FailOpen'd location fails for every interface, and no port or PortState is made. The fields
  // are copied one by one because the stored attempt has to stay for later opens and its port
  // member is a unique_ptr.
  if (const auto failure = failures_.find(location); failure != failures_.end()) {
    attempt.code = failure->second.code;
    attempt.usbOpenCode = failure->second.usbOpenCode;
    attempt.kernelDriverActive = failure->second.kernelDriverActive;
    attempt.detail = failure->second.detail;
    return attempt;
  }
  auto state = std::make_shared<PortState>(clock_);
  // emptyRead and failing are copied at open, so later changes to the bus fields reach only later
  // ports; a test changes an open port through its PortState.
  state->emptyRead = emptyRead;
  state->failing = failing;
  ports.push_back(state);
  attempt.port = std::make_unique<FakeChipPort>(state);
  // erase returns how many it removed. Only an interface the kernel driver still had counts as
  // detached and goes into taken_; reopening it after that detaches nothing.
  attempt.detachedDriver = kernelDriver.erase({location, interfaceIndex}) > 0;
  if (attempt.detachedDriver) taken_.insert({location, interfaceIndex});
  return attempt;
}

int FakeChipBus::TryUsbOpen(const ChipLocation& location) {
  const auto code = usbOpenCodes.find(location);
  // A location with no scripted code opens with LIBUSB_SUCCESS.
  return code == usbOpenCodes.end() ? LIBUSB_SUCCESS : code->second;
}

std::vector<ChipBus::Returned> FakeChipBus::GiveBack() {
  // This is computed once, before the loop: whether the port of every open so far has been
  // destroyed. Each entry in givenBack records this value.
  const bool closed =
      std::all_of(ports.begin(), ports.end(),
                  [](const std::shared_ptr<PortState>& port) { return port->closed; });
  std::vector<Returned> failed;
  for (const auto& [location, interfaceIndex] : taken_) {
    givenBack.push_back({location, interfaceIndex, closed});
    const auto code = giveBackCodes.find(location);
    // A failing code leaves the interface out of kernelDriver and reports it; success puts it
    // back, so a later Open takes it again.
    if (code != giveBackCodes.end() && code->second != LIBUSB_SUCCESS)
      failed.push_back({location, interfaceIndex, code->second});
    else
      kernelDriver.insert({location, interfaceIndex});
  }
  // taken_ is emptied whatever the codes were, so a second GiveBack gives back and records
  // nothing.
  taken_.clear();
  return failed;
}

}  // namespace vemrak::libftdi::testing
