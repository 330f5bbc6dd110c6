/*
 * Implements ChipBus with libftdi1 and libusb. A lister context, made on first need and kept,
 * serves List, TryUsbOpen and GiveBack; each Open makes its own context, which the returned port
 * then owns. Chips are found again by location, meaning bus plus port path, on every call, and a
 * device pointer is used only while the list that found it lives. Open records in taken_ each
 * interface whose kernel driver was active, and GiveBack re-attaches those and empties the set;
 * the destructor gives back before freeing the lister.
 */
#include "platform/libftdi/libftdi_bus.h"

#include <ftdi.h>
#include <libusb.h>

#include <array>
#include <memory>
#include <utility>

namespace vemrak::libftdi {
namespace {

// USB allows at most seven tiers of hubs below the root.
constexpr std::size_t kMaxPortDepth = 7;
// ftdi_usb_find_all with these finds every chip with one of FTDI's standard product ids.
constexpr int kAnyVendor = 0;
constexpr int kAnyProduct = 0;

// usb_dev is set only once an open got that far, so a context whose open failed is just freed.
struct ContextDeleter {
  void operator()(ftdi_context* context) const {
    if (context->usb_dev != nullptr) ftdi_usb_close(context);
    ftdi_free(context);
  }
};
using Context = std::unique_ptr<ftdi_context, ContextDeleter>;

struct ListDeleter {
  void operator()(ftdi_device_list* list) const { ftdi_list_free(&list); }
};
using DeviceList = std::unique_ptr<ftdi_device_list, ListDeleter>;

ChipLocation LocationOf(libusb_device* device) {
  std::array<std::uint8_t, kMaxPortDepth> ports{};
  // libusb gives the depth or a negative error; anything but a positive depth leaves the path
  // empty, which is shown as "root".
  const int depth = libusb_get_port_numbers(device, ports.data(), int(ports.size()));
  ChipLocation location;
  location.bus = libusb_get_bus_number(device);
  if (depth > 0) location.ports.assign(ports.begin(), ports.begin() + depth);
  return location;
}

std::uint16_t ProductOf(libusb_device* device) {
  libusb_device_descriptor descriptor{};
  // An unreadable descriptor gives product 0, which InterfaceCount counts as one interface.
  if (libusb_get_device_descriptor(device, &descriptor) != LIBUSB_SUCCESS) return 0;
  return descriptor.idProduct;
}

// Finds every chip in `context`; on failure the list is empty and `code` negative.
std::pair<DeviceList, int> FindAll(ftdi_context* context) {
  ftdi_device_list* found = nullptr;
  const int code = ftdi_usb_find_all(context, &found, kAnyVendor, kAnyProduct);
  // On failure `found` stays null, and unique_ptr never calls the deleter for null.
  return {DeviceList(found), code};
}

libusb_device* DeviceAt(ftdi_device_list* list, const ChipLocation& location) {
  for (ftdi_device_list* node = list; node != nullptr; node = node->next)
    if (LocationOf(node->dev) == location) return node->dev;
  return nullptr;
}

// libftdi keeps only its own sentence for a failed open; libusb is asked again for the reason.
void ProbeFailure(libusb_device* device, int interfaceIndex, OpenAttempt& attempt) {
  libusb_device_handle* handle = nullptr;
  // A failed libusb_open (an access error, say) is itself the reason kept; when it succeeds, the
  // caller learns whether a kernel driver still has the interface.
  attempt.usbOpenCode = libusb_open(device, &handle);
  if (attempt.usbOpenCode != LIBUSB_SUCCESS) return;
  attempt.kernelDriverActive = libusb_kernel_driver_active(handle, interfaceIndex) == 1;
  libusb_close(handle);
}

// Whether a kernel driver has interface `interfaceIndex` of `device` (ftdi_sio, usually).
bool KernelDriverActive(libusb_device* device, int interfaceIndex) {
  libusb_device_handle* handle = nullptr;
  // A device libusb cannot open counts as having no kernel driver, so Open does not record it as
  // taken.
  if (libusb_open(device, &handle) != LIBUSB_SUCCESS) return false;
  const bool active = libusb_kernel_driver_active(handle, interfaceIndex) == 1;
  libusb_close(handle);
  return active;
}

int AttachKernelDriver(libusb_device* device, int interfaceIndex) {
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(device, &handle);
  if (opened != LIBUSB_SUCCESS) return opened;
  int code = libusb_attach_kernel_driver(handle, interfaceIndex);
  // Busy: a driver, or another program, has the interface again already.
  if (code == LIBUSB_ERROR_BUSY) code = LIBUSB_SUCCESS;
  libusb_close(handle);
  return code;
}

class LibftdiPort final : public ChipPort {
 public:
  explicit LibftdiPort(Context context) : context_(std::move(context)) {}

  int SetBaudRate(int baud) override { return ftdi_set_baudrate(context_.get(), baud); }
  int SetDataFormat8N1() override {
    return ftdi_set_line_property(context_.get(), BITS_8, STOP_BIT_1, NONE);
  }
  int SetFlowControl(FlowMode mode) override {
    return ftdi_setflowctrl(context_.get(), SioFlow(mode));
  }
  int SetXonXoff(std::uint8_t xon, std::uint8_t xoff) override {
    return ftdi_setflowctrl_xonxoff(context_.get(), xon, xoff);
  }
  int SetLatencyTimer(std::chrono::milliseconds latency) override {
    // Narrowed to one byte: the 1 ms default goes to the chip as 1.
    return ftdi_set_latency_timer(context_.get(), static_cast<unsigned char>(latency.count()));
  }
  int GetLatencyTimer(std::uint8_t* milliseconds) override {
    unsigned char latency = 0;
    const int code = ftdi_get_latency_timer(context_.get(), &latency);
    *milliseconds = latency;
    return code;
  }
  // Input is what the chip received from the instrument, output what it has still to send.
  int FlushReceived() override { return ftdi_tciflush(context_.get()); }
  int FlushTransmitted() override { return ftdi_tcoflush(context_.get()); }
  // Bytes received but not yet handed out; ReadSize reads this to decide the size of each read.
  std::size_t Buffered() const override { return context_->readbuffer_remaining; }
  int ReadData(std::uint8_t* buffer, int size, std::chrono::milliseconds usbTimeout) override {
    // libftdi takes the time-out from the context, so it is set before every read.
    context_->usb_read_timeout = static_cast<int>(usbTimeout.count());
    return ftdi_read_data(context_.get(), buffer, size);
  }
  int WriteData(const std::uint8_t* buffer, int size,
                std::chrono::milliseconds usbTimeout) override {
    context_->usb_write_timeout = static_cast<int>(usbTimeout.count());
    return ftdi_write_data(context_.get(), buffer, size);
  }
  std::string ErrorText() const override { return ftdi_get_error_string(context_.get()); }

 private:
  static int SioFlow(FlowMode mode) {
    switch (mode) {
      case FlowMode::kRtsCts:
        return SIO_RTS_CTS_HS;
      case FlowMode::kDtrDsr:
        return SIO_DTR_DSR_HS;
      case FlowMode::kNone:
        break;
    }
    // kNone, and any value the switch does not match, disable flow control.
    return SIO_DISABLE_FLOW_CTRL;
  }

  Context context_;
};

}  // namespace

LibftdiBus::~LibftdiBus() {
  GiveBack();
  if (lister_ != nullptr) ftdi_free(lister_);
}

ftdi_context* LibftdiBus::Lister() {
  // A failed ftdi_new leaves lister_ null, so the next call tries again.
  if (lister_ == nullptr) lister_ = ftdi_new();
  return lister_;
}

ChipList LibftdiBus::List() {
  ChipList list;
  if (Lister() == nullptr) {
    list.code = kNoUsbContext;
    return list;
  }
  auto [found, code] = FindAll(lister_);
  list.code = code;
  if (code < 0) {
    // The error text is read from the lister before another call can overwrite it.
    list.detail = ftdi_get_error_string(lister_);
    return list;
  }
  for (ftdi_device_list* node = found.get(); node != nullptr; node = node->next)
    list.devices.push_back({LocationOf(node->dev), ProductOf(node->dev)});
  return list;
}

OpenAttempt LibftdiBus::Open(const ChipLocation& location, int interfaceIndex) {
  OpenAttempt attempt;
  Context context(ftdi_new());
  if (context == nullptr) {
    attempt.code = kNoUsbContext;
    return attempt;
  }
  // Chosen before the open: index 1 gives INTERFACE_B.
  ftdi_set_interface(context.get(), static_cast<ftdi_interface>(INTERFACE_A + interfaceIndex));
  auto [found, code] = FindAll(context.get());
  // A failed search, or no chip at that location any more, ends as kChipGone.
  libusb_device* device = code < 0 ? nullptr : DeviceAt(found.get(), location);
  if (device == nullptr) {
    attempt.code = kChipGone;
    return attempt;
  }
  // Checked before opening, because the open itself may detach the driver and the earlier state
  // could no longer be told.
  const bool driverActive = KernelDriverActive(device, interfaceIndex);
  attempt.code = ftdi_usb_open_dev(context.get(), device);
  if (attempt.code == 0) {
    attempt.detachedDriver = driverActive;
    // Only interfaces that had a driver are recorded, so GiveBack never attaches one that had
    // none.
    if (driverActive) taken_.insert({location, interfaceIndex});
    // The port now owns the context; destroying the port closes the device and frees the context.
    attempt.port = std::make_unique<LibftdiPort>(std::move(context));
    return attempt;
  }
  attempt.detail = ftdi_get_error_string(context.get());
  // The context that failed ends on return and is closed by its deleter.
  ProbeFailure(device, interfaceIndex, attempt);
  // libftdi may have detached the driver before a later step failed; it is given back too.
  if (driverActive && attempt.usbOpenCode == LIBUSB_SUCCESS && !attempt.kernelDriverActive)
    taken_.insert({location, interfaceIndex});
  return attempt;
}

int LibftdiBus::TryUsbOpen(const ChipLocation& location) {
  if (Lister() == nullptr) return kNoUsbContext;
  auto [found, code] = FindAll(lister_);
  libusb_device* device = code < 0 ? nullptr : DeviceAt(found.get(), location);
  if (device == nullptr) return kChipGone;
  libusb_device_handle* handle = nullptr;
  const int opened = libusb_open(device, &handle);
  // Opened only to learn whether access is allowed, then closed straight away.
  if (opened == LIBUSB_SUCCESS) libusb_close(handle);
  return opened;
}

std::vector<ChipBus::Returned> LibftdiBus::GiveBack() {
  std::vector<Returned> failed;
  // With nothing taken, no search is made.
  if (taken_.empty() || Lister() == nullptr) return failed;
  auto [found, code] = FindAll(lister_);
  for (const auto& [location, interfaceIndex] : taken_) {
    libusb_device* device = code < 0 ? nullptr : DeviceAt(found.get(), location);
    // A chip unplugged since is skipped and not reported as a failure.
    if (device == nullptr) continue;
    const int attached = AttachKernelDriver(device, interfaceIndex);
    if (attached != LIBUSB_SUCCESS) failed.push_back({location, interfaceIndex, attached});
  }
  // Cleared even when some attaches failed, so a second call does not try them again.
  taken_.clear();
  return failed;
}

}  // namespace vemrak::libftdi
