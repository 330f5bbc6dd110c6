// The thin layer under the libftdi backend: the FTDI chips on the USB buses, and one opened chip.
// Each method is one libftdi or libusb call and hands back that call's result untouched, so that
// the driver's behaviour (device order, read loop, error mapping) lives above it and can be
// tested against a scripted bus.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vemrak::libftdi {

// Where a chip sits: its bus and the port numbers from the root hub down. Unlike the USB
// address, this stays the same when the device list is read again or the chip is re-plugged
// into the same socket.
struct ChipLocation {
  std::uint8_t bus = 0;
  std::vector<std::uint8_t> ports;

  auto operator<=>(const ChipLocation&) const = default;
};

struct ChipDevice {
  ChipLocation location;
  std::uint16_t productId = 0;
};

// Hardware handshakes of ftdi_setflowctrl; XON/XOFF has a call of its own.
enum class FlowMode { kNone, kRtsCts, kDtrDsr };

struct ChipList {
  int code = 0;  // ftdi_usb_find_all's result: the number found, or negative on failure
  std::vector<ChipDevice> devices;
  std::string detail;  // libftdi's sentence on failure
};

// One opened interface of a chip. Every int result is libftdi's own: 0 or more for success,
// negative for failure; ReadData and WriteData pass libusb's error codes through.
class ChipPort {
 public:
  virtual ~ChipPort() = default;

  virtual int SetBaudRate(int baud) = 0;                               // ftdi_set_baudrate
  virtual int SetDataFormat8N1() = 0;                                  // ftdi_set_line_property
  virtual int SetFlowControl(FlowMode mode) = 0;                       // ftdi_setflowctrl
  virtual int SetXonXoff(std::uint8_t xon, std::uint8_t xoff) = 0;     // ftdi_setflowctrl_xonxoff
  virtual int SetLatencyTimer(std::chrono::milliseconds latency) = 0;  // ftdi_set_latency_timer
  virtual int GetLatencyTimer(std::uint8_t* milliseconds) = 0;         // ftdi_get_latency_timer
  virtual int FlushReceived() = 0;                                     // ftdi_tciflush
  virtual int FlushTransmitted() = 0;                                  // ftdi_tcoflush
  // Bytes that libftdi holds from an earlier USB transfer, handed out without going to the bus.
  virtual std::size_t Buffered() const = 0;
  // ftdi_read_data with the USB read time-out set to `usbTimeout` first.
  virtual int ReadData(std::uint8_t* buffer, int size, std::chrono::milliseconds usbTimeout) = 0;
  // ftdi_write_data with the USB write time-out set to `usbTimeout` first.
  virtual int WriteData(const std::uint8_t* buffer, int size,
                        std::chrono::milliseconds usbTimeout) = 0;
  virtual std::string ErrorText() const = 0;  // ftdi_get_error_string
};

// Results of ChipBus::Open outside libftdi's own codes.
inline constexpr int kChipGone = -1000;      // nothing at that location any more
inline constexpr int kNoUsbContext = -1001;  // libusb could not be started

struct OpenAttempt {
  std::unique_ptr<ChipPort> port;  // set exactly when `code` is 0
  int code = 0;                    // ftdi_usb_open_dev's result, kChipGone or kNoUsbContext
  // libusb_open's own result, asked again when libftdi reports that the open failed (-4): the
  // reason (permissions, device gone) is lost inside libftdi.
  int usbOpenCode = 0;
  // Whether a kernel driver (ftdi_sio) was bound to the interface after a failed claim.
  bool kernelDriverActive = false;
  // Whether this open took the interface from a kernel driver; the bus then gives it back in
  // GiveBack.
  bool detachedDriver = false;
  std::string detail;  // libftdi's sentence on failure
};

class ChipBus {
 public:
  virtual ~ChipBus() = default;

  // ftdi_usb_find_all with vendor and product 0: every chip with one of FTDI's standard ids.
  virtual ChipList List() = 0;
  // Opens interface `interfaceIndex` (0 for A) of the chip at `location`; libftdi detaches
  // the kernel's ftdi_sio driver from it first.
  virtual OpenAttempt Open(const ChipLocation& location, int interfaceIndex) = 0;
  // libusb_open and libusb_close on the chip, claiming nothing: whether this user may open it.
  // libusb's result, or kChipGone.
  virtual int TryUsbOpen(const ChipLocation& location) = 0;
  // Re-attaches the kernel driver to every interface that an open of this bus took from it
  // (libusb_attach_kernel_driver), and forgets them. Call with every port closed. Gives back the
  // interfaces that could not be re-attached, with libusb's result; a chip that was unplugged
  // meanwhile is no failure (the kernel takes it again when it comes back).
  struct Returned {
    ChipLocation location;
    int interfaceIndex = 0;
    int code = 0;
  };
  virtual std::vector<Returned> GiveBack() = 0;
};

}  // namespace vemrak::libftdi
