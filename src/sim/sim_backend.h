// The far side of the driver seam for tests, the demo window and the tool: a row of simulated
// FTDI devices in the order they were added, on the clock given at construction.
//
// Devices are added to slots 0, 1, 2, ... A driver index counts only the devices plugged in, as
// the real driver's enumeration does: with slot 0 unplugged, index 0 opens slot 1. A device is
// open on at most one handle at a time. A handle belongs to one plug-in of its device: once the
// device is unplugged every call on the handle fails with FT_IO_ERROR (a close still releases
// it), also after the device has been plugged in again.
//
// Not thread-safe: the program drives the port from one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/ft_backend.h"
#include "sim/pacing.h"
#include "sim/sim_device.h"
#include "sim/simulated_loader.h"

namespace vemrak::sim {

inline constexpr std::chrono::milliseconds kDefaultReadTimeout{1000ms};
inline constexpr std::chrono::milliseconds kDefaultWriteTimeout{1000ms};

enum class DeviceKind { kLoader, kSilent, kEcho };

enum class Call {
  kListDevices,
  kOpen,
  kClose,
  kSetBaudRate,
  kSetFlowControl,
  kSetTimeouts,
  kPurge,
  kRead,
  kWrite,
};

// "FT_Open" and so on.
const char* CallName(Call call);

// What a device's port was last set to; a new handle starts from these defaults.
struct PortSettings {
  std::uint32_t baudRate = kPowerOnBaudRate;
  std::uint16_t flowControl = 0;
  std::uint8_t xon = 0;
  std::uint8_t xoff = 0;
  // The driver's own default is to wait for ever, which would hang a caller that never sets
  // time-outs; the simulated driver gives up after a second instead.
  std::chrono::milliseconds readTimeout = kDefaultReadTimeout;
  std::chrono::milliseconds writeTimeout = kDefaultWriteTimeout;
  std::uint32_t lastPurgeMask = 0;

  bool operator==(const PortSettings&) const = default;
};

// One FT_* call as it reached the backend.
struct TrafficEntry {
  Call call = Call::kListDevices;
  int slot = -1;  // the device concerned; -1 for the device list and for unknown devices
  FT_HANDLE handle = nullptr;
  // Open: the index asked for; SetBaudRate: the rate; SetFlowControl: the mode; SetTimeouts:
  // the read time-out; Purge: the mask; Read and Write: the byte count asked for.
  std::uint32_t argument = 0;
  std::vector<std::uint8_t> data;  // Write: the bytes written; Read: the bytes delivered
  FT_STATUS status = FT_OK;
};

class SimBackend final : public ft::Backend {
 public:
  explicit SimBackend(Clock& clock);
  ~SimBackend() override;
  SimBackend(const SimBackend&) = delete;
  SimBackend& operator=(const SimBackend&) = delete;

  // Each returns the new device's slot.
  int AddLoader(std::uint32_t seed);
  int AddLoader();
  int AddLoader(std::unique_ptr<SimulatedLoader> loader);
  int AddSilentDevice();
  int AddEchoDevice();
  int DeviceCount() const { return static_cast<int>(devices_.size()); }
  DeviceKind Kind(int slot) const;
  // The loader in `slot`; throws std::invalid_argument for another kind of device.
  SimulatedLoader& Loader(int slot);

  void Unplug(int slot);
  void Replug(int slot);
  bool Plugged(int slot) const;
  // The device is unplugged once `calls` more FT_* calls (of any device, the list included)
  // have reached the backend; the next call finds it gone.
  void UnplugAfterCalls(int slot, std::uint64_t calls);
  // FT_ListDevices answers `status` from now on; FT_OK lists again.
  void SetListStatus(FT_STATUS status) { listStatus_ = status; }
  // Every `call` on the device's handles answers `status` and does nothing; FT_OK heals it.
  void FailCall(int slot, Call call, FT_STATUS status);
  // Applies to every device, present and future.
  void SetPacing(const Pacing& pacing);
  // Asked before a device is opened; an answer that is not empty refuses the open with
  // FT_DEVICE_NOT_OPENED and that text, as a port held elsewhere is refused. Lets a program claim
  // what a device needs (its state file) only once it is used.
  void SetOpenCheck(std::function<std::string(int slot)> check) { openCheck_ = std::move(check); }

  const PortSettings& Settings(int slot) const;
  bool IsOpen(int slot) const;
  const std::vector<TrafficEntry>& Traffic() const { return traffic_; }
  std::vector<TrafficEntry> Traffic(int slot) const;
  std::vector<Call> Calls(int slot) const;
  void ClearTraffic() { traffic_.clear(); }
  // Off for long runs (the demo window), where the log would only grow.
  void SetTrafficLogging(bool on) { logging_ = on; }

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
  // A simulated chip sits on USB bus 0, which no real machine has, at port slot + 1, with the
  // USB serial string "VEMSIM" and its slot in two digits. Not an FT_* call: not recorded.
  FT_STATUS Describe(int index, ft::DeviceDescription* description) override;
  std::string LastErrorText() const override { return lastError_; }

 private:
  struct Slot;
  struct HandleInfo {
    int slot;
    std::uint64_t plugIn;
  };
  // Where a call on a handle stands before it does anything.
  struct Target {
    Slot* device = nullptr;
    int slot = -1;
    FT_STATUS status = FT_OK;
  };

  int Add(DeviceKind kind, std::unique_ptr<Firmware> firmware, SimulatedLoader* loader = nullptr);
  Slot& At(int slot) const;
  void CountCall();
  std::optional<int> SlotForIndex(int index) const;
  Target Resolve(FT_HANDLE handle, Call call);
  FT_STATUS Fail(FT_STATUS status, std::string text);
  void Record(TrafficEntry entry);
  FT_STATUS Finish(Call call, const Target& target, FT_HANDLE handle, std::uint32_t argument,
                   std::span<const std::uint8_t> data = {});

  Clock& clock_;
  std::vector<std::unique_ptr<Slot>> devices_;
  std::map<FT_HANDLE, HandleInfo> handles_;
  std::uintptr_t nextHandle_ = 1;
  std::uint64_t calls_ = 0;
  FT_STATUS listStatus_ = FT_OK;
  Pacing pacing_;
  std::function<std::string(int slot)> openCheck_;
  std::vector<TrafficEntry> traffic_;
  bool logging_ = true;
  std::string lastError_;
};

}  // namespace vemrak::sim
