// A scripted stand-in for libftdi under the backend. Its ports copy bytes the way
// ftdi_read_data does, transfer by transfer through a read buffer, and lose what a call has
// already copied when a later transfer of the same call fails, so that a read loop which lets
// that happen is caught.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/libftdi/chip_bus.h"
#include "platform/libftdi/chip_inspector.h"

namespace vemrak::libftdi::testing {

using namespace std::chrono_literals;

// How a chip answers a transfer while it has nothing to send.
enum class EmptyRead {
  kTimeout,     // the emulated chip: no packet at all until the USB time-out
  kStatusOnly,  // a real chip: a packet of status bytes after each latency period
};

inline constexpr std::chrono::milliseconds kChipLatency{1ms};

// What one fake port was asked and holds; shared with the test once the backend owns the port.
struct PortState {
  explicit PortState(Clock& clock) : clock(clock) {}

  Clock& clock;
  EmptyRead emptyRead = EmptyRead::kTimeout;
  // Bytes that come in from the instrument, each group as one USB transfer, at a time.
  struct Arrival {
    Clock::time_point at;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Arrival> arrivals;
  std::deque<std::uint8_t> libftdiBuffer;
  int nextTransferError = 0;           // a libusb error for the next transfer, then healed
  std::map<std::string, int> failing;  // a setting call's name and the libftdi result it gives
  int writeResult = 0;                 // when negative, what every write returns

  std::vector<std::string> calls;  // settings, as "SetLatencyTimer 1"
  std::uint8_t latencyMs = 16;     // what the chip runs at: its default until set
  std::vector<std::chrono::milliseconds> readTimeouts;
  std::vector<std::chrono::milliseconds> writeTimeouts;
  std::vector<std::uint8_t> written;
  int readCalls = 0;
  bool closed = false;

  void Arrive(std::chrono::milliseconds after, std::vector<std::uint8_t> bytes) {
    arrivals.push_back({clock.Now() + after, std::move(bytes)});
  }
};

class FakeChipPort final : public ChipPort {
 public:
  explicit FakeChipPort(std::shared_ptr<PortState> state) : state_(std::move(state)) {}
  ~FakeChipPort() override { state_->closed = true; }

  int SetBaudRate(int baud) override;
  int SetDataFormat8N1() override;
  int SetFlowControl(FlowMode mode) override;
  int SetXonXoff(std::uint8_t xon, std::uint8_t xoff) override;
  int SetLatencyTimer(std::chrono::milliseconds latency) override;
  int GetLatencyTimer(std::uint8_t* milliseconds) override;
  int FlushReceived() override;
  int FlushTransmitted() override;
  std::size_t Buffered() const override { return state_->libftdiBuffer.size(); }
  int ReadData(std::uint8_t* buffer, int size, std::chrono::milliseconds usbTimeout) override;
  int WriteData(const std::uint8_t* buffer, int size,
                std::chrono::milliseconds usbTimeout) override;
  std::string ErrorText() const override { return "scripted failure"; }

 private:
  int Setting(const std::string& call);
  // One USB transfer: the bytes of one arrival, none, or a negative libusb error.
  int Transfer(std::chrono::milliseconds usbTimeout, std::vector<std::uint8_t>& bytes);

  std::shared_ptr<PortState> state_;
};

class FakeChipBus final : public ChipBus {
 public:
  explicit FakeChipBus(Clock& clock) : clock_(clock) {}

  // Attaches a chip; its ports, once opened, appear in `ports` in the order of opening.
  void Attach(std::uint8_t bus, std::vector<std::uint8_t> ports, std::uint16_t productId = 0x6001);
  // Every open of the chip at `location` fails with `attempt`.
  void FailOpen(const ChipLocation& location, OpenAttempt attempt);

  ChipList List() override { return list; }
  OpenAttempt Open(const ChipLocation& location, int interfaceIndex) override;
  int TryUsbOpen(const ChipLocation& location) override;
  // Gives back what opens took from the kernel's driver, with the result scripted in
  // `giveBackCodes` (success when absent); records each in `givenBack` with whether every port
  // was closed by then.
  std::vector<Returned> GiveBack() override;

  // Interfaces that a kernel driver has, as (location, interface); an open takes them.
  std::set<std::pair<ChipLocation, int>> kernelDriver;
  std::map<ChipLocation, int> giveBackCodes;
  struct GivenBack {
    ChipLocation location;
    int interfaceIndex;
    bool portsClosed;
  };
  std::vector<GivenBack> givenBack;
  std::map<ChipLocation, int> usbOpenCodes;

  ChipList list;
  struct Opened {
    ChipLocation location;
    int interfaceIndex;
  };
  std::vector<Opened> opened;
  std::vector<std::shared_ptr<PortState>> ports;
  // For ports opened from now on.
  EmptyRead emptyRead = EmptyRead::kTimeout;
  std::map<std::string, int> failing;

 private:
  Clock& clock_;
  std::map<ChipLocation, OpenAttempt> failures_;
  std::set<std::pair<ChipLocation, int>> taken_;
};

// What the system says about each chip, as a test sets it; a chip not set has no serial port.
class ScriptedInspector final : public ChipInspector {
 public:
  ChipUse Inspect(const ChipLocation& location, int interfaceIndex, bool probeExclusive) override {
    probes.push_back(probeExclusive);
    const auto found = uses.find({location, interfaceIndex});
    return found == uses.end() ? ChipUse{} : found->second;
  }

  std::map<std::pair<ChipLocation, int>, ChipUse> uses;
  std::vector<bool> probes;  // probeExclusive of each call
};

}  // namespace vemrak::libftdi::testing
