/*
 * Wraps the FTDI D2XX calls for one device: counting devices, opening and configuring a port, and
 * moving raw bytes. FHandle and FPortOpen are set together only after a successful open, and every
 * transfer checks FPortOpen first.
 */
#include "core/link/device_link.h"

#include <algorithm>

namespace vemrak {

DeviceCount DeviceLink::CountDevices() {
  DeviceCount result;
  // FT_LIST_NUMBER_ONLY writes only the count; the status lets a caller tell a count of zero from
  // a failure.
  result.status = FT_ListDevices(&result.count, nullptr, FT_LIST_NUMBER_ONLY);
  return result;
}

bool DeviceLink::OpenPort(int deviceIndex, int baudRate) {
  if (FPortOpen) return false;
  FT_HANDLE handle = nullptr;
  lastOpenStatus_ = FT_Open(deviceIndex, &handle);
  if (lastOpenStatus_ != FT_OK) return false;
  FT_SetBaudRate(handle, static_cast<std::uint32_t>(baudRate));
  // Only the flow-control status decides success; the baud rate, time-outs and purge results are
  // not looked at.
  const FT_STATUS flow = FT_SetFlowControl(handle, FT_FLOW_RTS_CTS, 0, 0);
  FT_SetTimeouts(handle, static_cast<std::uint32_t>(kReadTimeout.count()),
                 static_cast<std::uint32_t>(kWriteTimeout.count()));
  // Clears both driver buffers so that bytes left from earlier traffic are not read as replies.
  FT_Purge(handle, FT_PURGE_RX | FT_PURGE_TX);
  if (flow != FT_OK) {
    FT_Close(handle);
    return false;
  }
  FHandle = handle;
  FPortOpen = true;
  return true;
}

void DeviceLink::ClosePort() {
  if (!FPortOpen) return;
  FT_Close(FHandle);
  FPortOpen = false;
}

bool DeviceLink::SendBytes(const std::uint8_t* buffer, int count) {
  if (!FPortOpen) return false;
  std::uint32_t written = 0;
  return FT_Write(FHandle, buffer, static_cast<std::uint32_t>(count), &written) == FT_OK;
}

bool DeviceLink::ReceiveBytes(std::uint8_t* buffer, int count) {
  lastReceived_ = 0;
  if (!FPortOpen) return false;
  std::uint32_t received = 0;
  const bool ok = FT_Read(FHandle, buffer, static_cast<std::uint32_t>(count), &received) == FT_OK;
  // Capped at count, so LastReceived never exceeds the size asked for.
  if (ok) lastReceived_ = std::min(received, static_cast<std::uint32_t>(count));
  return ok;
}

}  // namespace vemrak
