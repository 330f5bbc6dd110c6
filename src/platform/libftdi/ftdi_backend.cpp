/*
 * Implements the driver calls on top of a ChipBus, a ChipInspector and a Clock. ListDevices, Open
 * and Describe each list the bus afresh and index into DriverOrder, so an index means the same
 * interface in every call while the chips stay put. Open refuses a held tty, opens and prepares
 * the line, and stores the chip in open_ under a counting integer handle; every handle call looks
 * it up through Find. Each failure passes through Fail, which keeps the sentence for
 * LastErrorText; FailAndTell also tells the listener when the sentence is new.
 */
#include "platform/libftdi/ftdi_backend.h"

#include <libusb.h>

#include <algorithm>
#include <climits>
#include <utility>

#include "platform/libftdi/device_list.h"
#include "platform/termination.h"

namespace vemrak::libftdi {
namespace {

// The vendor's flow-control values beyond FT_FLOW_RTS_CTS.
constexpr std::uint16_t kFlowNone = 0x0000;
constexpr std::uint16_t kFlowDtrDsr = 0x0200;
constexpr std::uint16_t kFlowXonXoff = 0x0400;

// libusb reads a time-out of 0 as "wait for ever".
constexpr std::chrono::milliseconds kShortestUsbTimeout{1ms};

// Rounds up and clamps: 1.5 ms left gives 2 ms, and 0 or a deadline already past (say -3 ms) gives
// 1 ms, never the 0 that means for ever.
std::chrono::milliseconds UsbTimeout(std::chrono::nanoseconds left) {
  return std::max(std::chrono::ceil<std::chrono::milliseconds>(left), kShortestUsbTimeout);
}

// ftdi_read_data copies into the caller's buffer transfer by transfer, and when a later
// transfer of the same call times out it returns only the error: the bytes it has already
// copied would be lost. So each call either drains what libftdi holds or makes exactly one
// transfer; asking for one byte leaves the rest of that transfer in libftdi's buffer.
int ReadSize(const ChipPort& port, std::uint32_t wanted) {
  // Example: 300 bytes buffered with 100 wanted gives 100, served from libftdi's buffer; nothing
  // buffered gives 1, so exactly one USB transfer is made.
  const std::size_t buffered = port.Buffered();
  if (buffered == 0) return 1;
  return static_cast<int>(std::min<std::size_t>(buffered, wanted));
}

// Keeps pid and name and the order of `names`.
std::vector<ft::Process> Processes(const std::vector<ProcessName>& names) {
  std::vector<ft::Process> processes;
  for (const ProcessName& name : names)
    processes.push_back({name.pid, name.name});
  return processes;
}

}  // namespace

LibftdiBackend::LibftdiBackend(ChipBus& bus, ChipInspector& inspector, Clock& clock)
    : bus_(bus), inspector_(inspector), clock_(clock) {}

LibftdiBackend::~LibftdiBackend() {
  // The destructor cannot return the failures, so each sentence goes to the listener when one is
  // set.
  for (const std::string& failure : GiveBackChips())
    if (failureListener_) failureListener_(failure);
}

std::vector<std::string> LibftdiBackend::GiveBackChips() {
  // Destroying the open ports first means the give-back never runs while this backend still has a
  // port open.
  open_.clear();
  std::vector<std::string> failures;
  for (const ChipBus::Returned& chip : bus_.GiveBack()) {
    // The interface letter is named whenever it is not A.
    const ListedChip listed{chip.location, chip.interfaceIndex, chip.interfaceIndex + 1};
    // The count is index + 1 so DescribeChip names a letter for every index above 0: index 0 gives
    // count 1 and no letter, index 2 gives count 3 and ", interface C".
    failures.push_back(GiveBackFailure(DescribeChip(listed), chip.code).text);
  }
  return failures;
}

FT_STATUS LibftdiBackend::ListDevices(std::uint32_t* count) {
  const ChipList list = bus_.List();
  if (list.code < 0) return FailAndTell(ListFailure(list));
  *count = static_cast<std::uint32_t>(DriverOrder(list.devices).size());
  return FT_OK;
}

FT_STATUS LibftdiBackend::Open(int index, FT_HANDLE* handle) {
  // Fails at once after a termination request, without telling the listener.
  if (TerminationRequested()) return Fail(Stopping());
  const ChipList list = bus_.List();
  if (list.code < 0) return FailAndTell(ListFailure(list));
  const std::vector<ListedChip> chips = DriverOrder(list.devices);
  // With five entries, indexes 0 to 4 are valid; -1 or 5 fails as NoSuchDevice.
  if (index < 0 || static_cast<std::size_t>(index) >= chips.size())
    return FailAndTell(NoSuchDevice(index, chips.size()));
  const ListedChip& listed = chips[static_cast<std::size_t>(index)];
  OpenChip chip;
  chip.where = DescribeChip(listed);
  const ChipUse use = inspector_.Inspect(listed.location, listed.interfaceIndex, true);
  // A held port fails the open before the bus touches the chip, so the kernel's driver is never
  // taken from another program.
  if (use.holders.Held()) return FailAndTell(InUseFailure(use.holders, use.facts.tty, chip.where));
  OpenAttempt attempt = bus_.Open(listed.location, listed.interfaceIndex);
  // A zero code without a port counts as a failure too.
  if (attempt.code != 0 || attempt.port == nullptr)
    return FailAndTell(OpenFailure(attempt, chip.where));
  chip.port = std::move(attempt.port);
  // PrepareLine has already stored its sentence in lastError_; it is wrapped again only so that it
  // is told. The local chip, and its port, end here.
  if (const FT_STATUS status = PrepareLine(chip); status != FT_OK)
    return FailAndTell({status, lastError_});
  // Handles count up from 1 and are never handed out twice, so a closed handle cannot come to name
  // a later chip.
  const std::uintptr_t id = nextHandle_++;
  open_.emplace(id, std::move(chip));
  *handle = reinterpret_cast<FT_HANDLE>(id);
  // Clearing this after a success lets the next failure be told even if it repeats an earlier one.
  lastTold_.clear();
  return FT_OK;
}

FT_STATUS LibftdiBackend::Close(FT_HANDLE handle) {
  const auto found = open_.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == open_.end()) return Fail(InvalidHandle());
  // Erasing the entry destroys its port.
  open_.erase(found);
  return FT_OK;
}

FT_STATUS LibftdiBackend::SetBaudRate(FT_HANDLE handle, std::uint32_t baud) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  // Rates above INT_MAX are passed on as -1 rather than being narrowed to an arbitrary int.
  const int rate = baud > INT_MAX ? -1 : static_cast<int>(baud);
  return Checked(*chip, Setting::kBaudRate, chip->port->SetBaudRate(rate));
}

FT_STATUS LibftdiBackend::SetFlowControl(FT_HANDLE handle, std::uint16_t flow, std::uint8_t xon,
                                         std::uint8_t xoff) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  return ApplyFlowControl(*chip, flow, xon, xoff);
}

FT_STATUS LibftdiBackend::SetTimeouts(FT_HANDLE handle, std::uint32_t readMs,
                                      std::uint32_t writeMs) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  // Only stored: Read and Write use them from their next call. A read time-out of 0 makes Read try
  // once, with a 1 ms USB wait.
  chip->readTimeout = std::chrono::milliseconds(readMs);
  chip->writeTimeout = std::chrono::milliseconds(writeMs);
  return FT_OK;
}

FT_STATUS LibftdiBackend::Purge(FT_HANDLE handle, std::uint32_t mask) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  // RX is flushed before TX; if the RX flush fails, TX is left untouched.
  if ((mask & FT_PURGE_RX) != 0) {
    const FT_STATUS status = Checked(*chip, Setting::kPurge, chip->port->FlushReceived());
    if (status != FT_OK) return status;
  }
  if ((mask & FT_PURGE_TX) != 0)
    return Checked(*chip, Setting::kPurge, chip->port->FlushTransmitted());
  return FT_OK;
}

FT_STATUS LibftdiBackend::Read(FT_HANDLE handle, std::uint8_t* buffer, std::uint32_t count,
                               std::uint32_t* received) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  ChipPort& port = *chip->port;
  // The deadline is fixed once, so the time spent in every transfer counts against the same read
  // time-out.
  const Clock::time_point deadline = clock_.Now() + chip->readTimeout;
  // The loop adds to whatever *received holds on entry.
  while (*received < count) {
    if (TerminationRequested()) return Fail(Stopping());
    // Each pass gets only the time left, at least 1 ms.
    const int got = port.ReadData(buffer + *received, ReadSize(port, count - *received),
                                  UsbTimeout(deadline - clock_.Now()));
    // An emulated chip answers "nothing yet" with a time-out; a real one with an empty packet.
    if (got < 0 && got != LIBUSB_ERROR_TIMEOUT)
      return Fail(TransferFailure(false, got, chip->where));
    // A time-out returns a negative code and adds nothing.
    if (got > 0) *received += static_cast<std::uint32_t>(got);
    // The deadline ends the loop only once libftdi holds no bytes, so data already received is
    // handed over even when the deadline has passed.
    if (clock_.Now() >= deadline && port.Buffered() == 0) break;
  }
  return FT_OK;
}

FT_STATUS LibftdiBackend::Write(FT_HANDLE handle, const std::uint8_t* buffer, std::uint32_t count,
                                std::uint32_t* written) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  // A zero-length write leaves the port and *written untouched.
  if (count == 0) return FT_OK;
  // Writes still go out once the program is asked to end: no reply is awaited any more, but the
  // request that leaves the loader in a sane state (the communication reset) must reach it.
  if (count > INT_MAX) return Fail({FT_INVALID_PARAMETER, "The write is too long."});
  // One call with the whole buffer; a write time-out of 0 is raised to 1 ms for the same reason as
  // UsbTimeout.
  const int sent = chip->port->WriteData(buffer, static_cast<int>(count),
                                         std::max(chip->writeTimeout, kShortestUsbTimeout));
  if (sent < 0) return Fail(TransferFailure(true, sent, chip->where));
  *written = static_cast<std::uint32_t>(sent);
  return FT_OK;
}

FT_STATUS LibftdiBackend::Describe(int index, ft::DeviceDescription* description) {
  const ChipList list = bus_.List();
  // Describe keeps its failures for LastErrorText but never tells the listener.
  if (list.code < 0) return Fail(ListFailure(list));
  const std::vector<ListedChip> chips = DriverOrder(list.devices);
  if (index < 0 || static_cast<std::size_t>(index) >= chips.size())
    return Fail(NoSuchDevice(index, chips.size()));
  const ListedChip& listed = chips[static_cast<std::size_t>(index)];
  const ChipUse use = inspector_.Inspect(listed.location, listed.interfaceIndex, false);
  ft::DeviceDescription& out = *description;
  out.usbPort = UsbPortName(listed.location);
  out.interfaceIndex = listed.interfaceIndex;
  out.interfaceCount = listed.interfaceCount;
  out.chipSerial = use.facts.usbSerial;
  out.kernelDriver = use.facts.driver;
  out.tty = use.facts.tty;
  // Processes with the port open come first, then lock-file owners, appended without merging.
  out.holders = Processes(use.holders.processes);
  for (const ft::Process& owner : Processes(use.holders.lockOwners))
    out.holders.push_back(owner);
  out.exclusive = use.holders.exclusive;
  out.uninspected = Processes(use.holders.uninspected);
  out.usbNode = use.facts.usbNode;
  out.udev = use.facts.udev;
  const int access = bus_.TryUsbOpen(listed.location);
  // A chip gone or no USB context gives kUnknown; only the access error means denied.
  out.usbAccess = access == LIBUSB_SUCCESS        ? ft::DeviceDescription::Access::kAllowed
                  : access == LIBUSB_ERROR_ACCESS ? ft::DeviceDescription::Access::kDenied
                                                  : ft::DeviceDescription::Access::kUnknown;
  return FT_OK;
}

FT_STATUS LibftdiBackend::GetLatencyTimer(FT_HANDLE handle, std::uint8_t* milliseconds) {
  OpenChip* chip = Find(handle);
  if (chip == nullptr) return Fail(InvalidHandle());
  return Checked(*chip, Setting::kLatencyTimer, chip->port->GetLatencyTimer(milliseconds));
}

LibftdiBackend::OpenChip* LibftdiBackend::Find(FT_HANDLE handle) {
  const auto found = open_.find(reinterpret_cast<std::uintptr_t>(handle));
  // std::map nodes do not move when others are added, so the pointer stays valid until that handle
  // is closed.
  return found == open_.end() ? nullptr : &found->second;
}

FT_STATUS LibftdiBackend::PrepareLine(OpenChip& chip) {
  // The latency timer is set only if the data format was set.
  const FT_STATUS format = Checked(chip, Setting::kDataFormat, chip.port->SetDataFormat8N1());
  if (format != FT_OK) return format;
  return Checked(chip, Setting::kLatencyTimer, chip.port->SetLatencyTimer(kLatencyTimer));
}

FT_STATUS LibftdiBackend::ApplyFlowControl(OpenChip& chip, std::uint16_t flow, std::uint8_t xon,
                                           std::uint8_t xoff) {
  ChipPort& port = *chip.port;
  switch (flow) {
    case kFlowNone:
      return Checked(chip, Setting::kFlowControl, port.SetFlowControl(FlowMode::kNone));
    case FT_FLOW_RTS_CTS:
      return Checked(chip, Setting::kFlowControl, port.SetFlowControl(FlowMode::kRtsCts));
    case kFlowDtrDsr:
      return Checked(chip, Setting::kFlowControl, port.SetFlowControl(FlowMode::kDtrDsr));
    case kFlowXonXoff:
      return Checked(chip, Setting::kFlowControl, port.SetXonXoff(xon, xoff));
    default:
      // An unknown value fails without touching the chip; xon and xoff are used only for XON/XOFF.
      return Fail(UnknownFlowControl(flow));
  }
}

FT_STATUS LibftdiBackend::Checked(OpenChip& chip, Setting setting, int code) {
  // libftdi reports failure with negative codes, so any non-negative result is success.
  if (code >= 0) return FT_OK;
  // The error text is read from the port at once, while it still describes this call.
  return Fail(SettingFailure(setting, code, chip.port->ErrorText(), chip.where));
}

FT_STATUS LibftdiBackend::Fail(Failure failure) {
  lastError_ = std::move(failure.text);
  return failure.status;
}

FT_STATUS LibftdiBackend::FailAndTell(Failure failure) {
  const FT_STATUS status = Fail(std::move(failure));
  // A poll that hits the same failure every half second is told once, until the sentence changes
  // or an open succeeds.
  if (lastError_ != lastTold_) {
    lastTold_ = lastError_;
    if (failureListener_) failureListener_(lastError_);
  }
  return status;
}

}  // namespace vemrak::libftdi
