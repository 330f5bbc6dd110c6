/*
 * Stands in for the FTDI driver over a row of simulated devices, each kept in a Slot with its plug
 * state, open flag, port settings and injected failures. Every FT_* call first passes through
 * CountCall, so a scheduled unplug lands before the call looks at any device. Calls on a handle
 * then go through Resolve, which checks the handle map, the plug-in count and injected failures
 * before anything happens. Each FT_* call ends by recording a traffic entry when logging is on,
 * and every failure leaves its text in lastError_ through Fail.
 */
#include "sim/sim_backend.h"

#include "platform/termination.h"

#include <stdexcept>

namespace vemrak::sim {

// Held through a unique_ptr in devices_, so references to a Slot stay valid while more devices are
// added.
struct SimBackend::Slot {
  Slot(DeviceKind kind, std::unique_ptr<Firmware> firmware, SimulatedLoader* loader)
      : kind(kind), device(std::move(firmware)), loader(loader) {}

  DeviceKind kind;
  SimDevice device;
  SimulatedLoader* loader = nullptr;  // owned by `device` when kind is kLoader
  bool plugged = true;
  std::uint64_t plugIn = 0;  // counts plug-ins, so that old handles can be told apart
  bool open = false;
  PortSettings settings;
  // The value of calls_ at which CountCall unplugs the device; Unplug clears it, so it fires once.
  std::optional<std::uint64_t> unplugAtCall;
  // An injected status per call, returned in place of the call's effect; a call without an entry
  // works normally.
  std::map<Call, FT_STATUS> failures;
};

// The switch has no default, so a value outside the enum falls through to "FT_?".
const char* CallName(Call call) {
  switch (call) {
    case Call::kListDevices:
      return "FT_ListDevices";
    case Call::kOpen:
      return "FT_Open";
    case Call::kClose:
      return "FT_Close";
    case Call::kSetBaudRate:
      return "FT_SetBaudRate";
    case Call::kSetFlowControl:
      return "FT_SetFlowControl";
    case Call::kSetTimeouts:
      return "FT_SetTimeouts";
    case Call::kPurge:
      return "FT_Purge";
    case Call::kRead:
      return "FT_Read";
    case Call::kWrite:
      return "FT_Write";
  }
  return "FT_?";
}

SimBackend::SimBackend(Clock& clock) : clock_(clock) {}

SimBackend::~SimBackend() = default;

// The new slot is the index just pushed; giving it the current pacing makes SetPacing hold for
// devices added later.
int SimBackend::Add(DeviceKind kind, std::unique_ptr<Firmware> firmware, SimulatedLoader* loader) {
  devices_.push_back(std::make_unique<Slot>(kind, std::move(firmware), loader));
  devices_.back()->device.SetPacing(pacing_);
  return DeviceCount() - 1;
}

int SimBackend::AddLoader(std::unique_ptr<SimulatedLoader> loader) {
  // The pointer is taken before the move empties the unique_ptr; the Slot's SimDevice then owns
  // the loader and keeps it alive.
  SimulatedLoader* raw = loader.get();
  return Add(DeviceKind::kLoader, std::move(loader), raw);
}

int SimBackend::AddLoader(std::uint32_t seed) {
  return AddLoader(std::make_unique<SimulatedLoader>(seed));
}

int SimBackend::AddLoader() {
  return AddLoader(std::make_unique<SimulatedLoader>());
}

int SimBackend::AddSilentDevice() {
  return Add(DeviceKind::kSilent, std::make_unique<SilentFirmware>());
}

int SimBackend::AddEchoDevice() {
  return Add(DeviceKind::kEcho, std::make_unique<EchoFirmware>());
}

// Const yet returns a mutable Slot, since constness of devices_ does not reach through the
// unique_ptr; throws std::out_of_range for negative or too large slots.
SimBackend::Slot& SimBackend::At(int slot) const {
  if (slot < 0 || slot >= DeviceCount()) throw std::out_of_range("no simulated device in slot");
  return *devices_[static_cast<std::size_t>(slot)];
}

DeviceKind SimBackend::Kind(int slot) const {
  return At(slot).kind;
}

SimulatedLoader& SimBackend::Loader(int slot) {
  Slot& device = At(slot);
  if (device.loader == nullptr) throw std::invalid_argument("the simulated device is no loader");
  return *device.loader;
}

// Does nothing when already unplugged. Clearing open lets the slot be opened after a replug, while
// old handles stay in handles_ until closed; the power cycle loses every reply in flight.
void SimBackend::Unplug(int slot) {
  Slot& device = At(slot);
  if (!device.plugged) return;
  device.plugged = false;
  device.open = false;
  device.unplugAtCall.reset();
  device.device.PowerCycle();
}

// Bumping plugIn makes every handle of an earlier plug-in fail in Resolve: a handle opened at
// plugIn 0 meets plugIn 1 after unplug and replug and gets FT_IO_ERROR.
void SimBackend::Replug(int slot) {
  Slot& device = At(slot);
  if (device.plugged) return;
  device.plugged = true;
  ++device.plugIn;
}

bool SimBackend::Plugged(int slot) const {
  return At(slot).plugged;
}

void SimBackend::UnplugAfterCalls(int slot, std::uint64_t calls) {
  // The +1 is needed because CountCall increments before checking: with calls_ at 5 and calls 2
  // the mark is 8, so calls 6 and 7 run normally and call 8 finds the device gone.
  At(slot).unplugAtCall = calls_ + calls + 1;
}

void SimBackend::FailCall(int slot, Call call, FT_STATUS status) {
  Slot& device = At(slot);
  // FT_OK removes the entry, so it is never stored as a failure.
  if (status == FT_OK) {
    device.failures.erase(call);
  } else {
    device.failures[call] = status;
  }
}

void SimBackend::SetPacing(const Pacing& pacing) {
  pacing_ = pacing;
  for (auto& device : devices_)
    device->device.SetPacing(pacing);
}

const PortSettings& SimBackend::Settings(int slot) const {
  return At(slot).settings;
}

bool SimBackend::IsOpen(int slot) const {
  return At(slot).open;
}

// Entries with slot -1 (the device list and unknown handles) match no real slot.
std::vector<TrafficEntry> SimBackend::Traffic(int slot) const {
  std::vector<TrafficEntry> entries;
  for (const TrafficEntry& entry : traffic_) {
    if (entry.slot == slot) entries.push_back(entry);
  }
  return entries;
}

std::vector<Call> SimBackend::Calls(int slot) const {
  std::vector<Call> calls;
  for (const TrafficEntry& entry : traffic_) {
    if (entry.slot == slot) calls.push_back(entry.call);
  }
  return calls;
}

// Scans every slot, not just the one being called, so any device can be unplugged by another
// device's call.
void SimBackend::CountCall() {
  ++calls_;
  for (int slot = 0; slot < DeviceCount(); ++slot) {
    const Slot& device = At(slot);
    if (device.unplugAtCall && calls_ >= *device.unplugAtCall) Unplug(slot);
  }
}

// Counts plugged slots only: with three slots and slot 0 unplugged, index 0 gives slot 1, index 1
// slot 2, and index 2 nothing.
std::optional<int> SimBackend::SlotForIndex(int index) const {
  if (index < 0) return std::nullopt;
  int seen = 0;
  for (int slot = 0; slot < DeviceCount(); ++slot) {
    if (!At(slot).plugged) continue;
    if (seen++ == index) return slot;
  }
  return std::nullopt;
}

// The text is not cleared on success, so LastErrorText gives the most recent failure.
FT_STATUS SimBackend::Fail(FT_STATUS status, std::string text) {
  lastError_ = std::move(text);
  return status;
}

void SimBackend::Record(TrafficEntry entry) {
  if (logging_) traffic_.push_back(std::move(entry));
}

// Copies the data into the entry and returns the status decided earlier, so the log and the caller
// always agree.
FT_STATUS SimBackend::Finish(Call call, const Target& target, FT_HANDLE handle,
                             std::uint32_t argument, std::span<const std::uint8_t> data) {
  Record({call, target.slot, handle, argument, {data.begin(), data.end()}, target.status});
  return target.status;
}

// Checks in order: known handle, same plug-in, injected failure. A null device in the result tells
// the caller to do nothing and just finish.
SimBackend::Target SimBackend::Resolve(FT_HANDLE handle, Call call) {
  CountCall();
  const auto found = handles_.find(handle);
  if (found == handles_.end()) {
    return {nullptr, -1, Fail(FT_INVALID_HANDLE, "The device handle is not open.")};
  }
  const int slot = found->second.slot;
  Slot& device = At(slot);
  if (!device.plugged || device.plugIn != found->second.plugIn) {
    return {nullptr, slot,
            Fail(FT_IO_ERROR, "Device " + std::to_string(slot) + " has been unplugged.")};
  }
  if (const auto failure = device.failures.find(call); failure != device.failures.end()) {
    return {nullptr, slot,
            Fail(failure->second,
                 std::string(CallName(call)) + " failed on device " + std::to_string(slot) + ".")};
  }
  return {&device, slot, FT_OK};
}

// The count is written only on success.
FT_STATUS SimBackend::ListDevices(std::uint32_t* count) {
  CountCall();
  FT_STATUS status = listStatus_;
  if (status == FT_OK) {
    *count = 0;
    for (const auto& device : devices_)
      *count += device->plugged ? 1 : 0;
  } else {
    Fail(status, "The list of devices could not be read.");
  }
  // Reads *count only when FT_OK, since it was not written otherwise.
  Record({Call::kListDevices, -1, nullptr, status == FT_OK ? *count : 0, {}, status});
  return status;
}

// Makes no CountCall, so it never triggers a scheduled unplug. For slot 3 this gives port "0-4"
// and serial "VEMSIM03"; slot 12 gives "VEMSIM12".
FT_STATUS SimBackend::Describe(int index, ft::DeviceDescription* description) {
  const std::optional<int> slot = SlotForIndex(index);
  if (!slot)
    return Fail(FT_DEVICE_NOT_FOUND, "Device " + std::to_string(index) + " does not exist.");
  const std::string number = std::to_string(*slot);
  *description = {};
  description->usbPort = "0-" + std::to_string(*slot + 1);
  description->chipSerial = "VEMSIM" + std::string(number.size() < 2 ? 1 : 0, '0') + number;
  return FT_OK;
}

// An open that fails is still recorded, with a null handle and slot -1 when the index matches no
// plugged device.
FT_STATUS SimBackend::Open(int index, FT_HANDLE* handle) {
  CountCall();
  const std::optional<int> slot = SlotForIndex(index);
  Target target{nullptr, slot.value_or(-1), FT_OK};
  if (!slot) {
    target.status =
        Fail(FT_DEVICE_NOT_FOUND, "Device " + std::to_string(index) + " does not exist.");
  } else if (At(*slot).open) {
    target.status =
        Fail(FT_DEVICE_NOT_OPENED, "Device " + std::to_string(index) + " is already open.");
  } else if (const auto failure = At(*slot).failures.find(Call::kOpen);
             failure != At(*slot).failures.end()) {
    target.status =
        Fail(failure->second, "Device " + std::to_string(index) + " could not be opened.");
  } else if (openCheck_) {
    if (std::string refusal = openCheck_(*slot); !refusal.empty())
      target.status = Fail(FT_DEVICE_NOT_OPENED, std::move(refusal));
  }
  FT_HANDLE opened = nullptr;
  if (target.status == FT_OK) {
    Slot& device = At(*slot);
    // Handles are a counter cast to a pointer starting at 1, so none is null and each open gets
    // its own.
    opened = reinterpret_cast<FT_HANDLE>(nextHandle_++);
    handles_[opened] = {*slot, device.plugIn};
    device.open = true;
    // Settings and the device's baud rate go back to defaults, so a new handle inherits nothing
    // from the previous one.
    device.settings = PortSettings{};
    device.device.SetBaudRate(device.settings.baudRate);
    *handle = opened;
  }
  return Finish(Call::kOpen, target, opened, static_cast<std::uint32_t>(index));
}

// Returns Resolve's status, such as FT_IO_ERROR after an unplug, although the handle is released
// regardless.
FT_STATUS SimBackend::Close(FT_HANDLE handle) {
  Target target = Resolve(handle, Call::kClose);
  // A close releases the handle even when it fails, so that the device can be opened again.
  if (const auto found = handles_.find(handle); found != handles_.end()) {
    Slot& device = At(found->second.slot);
    // A stale handle from before an unplug must not clear the open flag of a handle opened after
    // the replug.
    if (device.plugIn == found->second.plugIn) device.open = false;
    handles_.erase(found);
  }
  return Finish(Call::kClose, target, handle, 0);
}

FT_STATUS SimBackend::SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  Target target = Resolve(handle, Call::kSetBaudRate);
  if (target.device != nullptr) {
    target.device->settings.baudRate = baud;
    target.device->device.SetBaudRate(baud);
  }
  return Finish(Call::kSetBaudRate, target, handle, baud);
}

FT_STATUS SimBackend::SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                                     std::uint8_t xoff) {
  Target target = Resolve(handle, Call::kSetFlowControl);
  if (target.device != nullptr) {
    target.device->settings.flowControl = flow;
    target.device->settings.xon = xon;
    target.device->settings.xoff = xoff;
  }
  return Finish(Call::kSetFlowControl, target, handle, flow);
}

FT_STATUS SimBackend::SetTimeouts(FT_HANDLE handle, std::uint32_t readMs, std::uint32_t writeMs) {
  Target target = Resolve(handle, Call::kSetTimeouts);
  if (target.device != nullptr) {
    target.device->settings.readTimeout = std::chrono::milliseconds(readMs);
    target.device->settings.writeTimeout = std::chrono::milliseconds(writeMs);
  }
  // Only the read time-out is recorded as the argument.
  return Finish(Call::kSetTimeouts, target, handle, readMs);
}

FT_STATUS SimBackend::Purge(FT_HANDLE handle, std::uint32_t mask) {
  Target target = Resolve(handle, Call::kPurge);
  if (target.device != nullptr) {
    target.device->settings.lastPurgeMask = mask;
    // Written bytes reach the device at once in this model, so there is nothing to purge on
    // the transmit side.
    if ((mask & FT_PURGE_RX) != 0) target.device->device.PurgeReceive(clock_.Now());
  }
  return Finish(Call::kPurge, target, handle, mask);
}

// *received is zeroed first, so every failed read reports 0 bytes.
FT_STATUS SimBackend::Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                           std::uint32_t* received) {
  Target target = Resolve(handle, Call::kRead);
  *received = 0;
  // As the real driver does: once the program is asked to end, nothing waits for a reply.
  if (target.device != nullptr && TerminationRequested()) {
    // Clearing the device skips the read below, while the call is still recorded.
    target.status = Fail(FT_IO_ERROR, "The program was asked to end.");
    target.device = nullptr;
  }
  if (target.device != nullptr) {
    // A time-out of 0 returns with whatever has arrived instead of waiting for ever.
    const SimDevice::ReadResult result = target.device->device.Read(
        std::span(buffer, count), clock_.Now(), target.device->settings.readTimeout);
    // Advances the shared clock to the moment the read returns; no other call moves it.
    clock_.SleepUntil(result.returnAt);
    *received = static_cast<std::uint32_t>(result.received);
  }
  // Records the bytes actually delivered, not the whole buffer.
  return Finish(Call::kRead, target, handle, count, std::span(buffer, *received));
}

FT_STATUS SimBackend::Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                            std::uint32_t* written) {
  Target target = Resolve(handle, Call::kWrite);
  *written = 0;
  // Writes complete at once: on success *written always equals count.
  if (target.device != nullptr) {
    target.device->device.Write(std::span(buffer, count), clock_.Now());
    *written = count;
  }
  return Finish(Call::kWrite, target, handle, count, std::span(buffer, count));
}

}  // namespace vemrak::sim
