/*
 * Routes each FT_* call to the backend held in one process-wide pointer, after checking the
 * arguments the call itself can check. SetBackend swaps that pointer and returns the old one, so
 * that ScopedBackend can restore it. With no backend, listing and opening answer
 * FT_DEVICE_NOT_FOUND and the handle calls answer FT_INVALID_HANDLE. The base Backend answers
 * FT_NOT_SUPPORTED for its optional calls.
 */
#include "platform/ftd2xx.h"

#include "platform/ft_backend.h"

namespace ft {
namespace {
// Not owned: SetBackend stores whatever pointer it is given, null included, and null makes the
// calls fail again.
Backend* g_backend = nullptr;
}  // namespace

Backend* SetBackend(Backend* backend) {
  Backend* previous = g_backend;
  g_backend = backend;
  return previous;
}

Backend* CurrentBackend() {
  return g_backend;
}

// Default for backends that do not override it; the description is left untouched.
FT_STATUS Backend::Describe(int /*index*/, DeviceDescription* /*description*/) {
  return FT_NOT_SUPPORTED;
}

FT_STATUS Backend::GetLatencyTimer(FT_HANDLE /*handle*/, std::uint8_t* /*milliseconds*/) {
  return FT_NOT_SUPPORTED;
}

}  // namespace ft

FT_STATUS FT_ListDevices(void* arg1, void* /*arg2*/, std::uint32_t flags) {
  // Only the count form is offered; any other flag, even one combined with FT_LIST_NUMBER_ONLY, is
  // rejected before the backend is asked.
  if (flags != FT_LIST_NUMBER_ONLY || arg1 == nullptr) return FT_INVALID_PARAMETER;
  ft::Backend* backend = ft::CurrentBackend();
  if (backend == nullptr) return FT_DEVICE_NOT_FOUND;
  return backend->ListDevices(static_cast<std::uint32_t*>(arg1));
}

FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle) {
  if (handle == nullptr) return FT_INVALID_PARAMETER;
  ft::Backend* backend = ft::CurrentBackend();
  if (backend == nullptr) return FT_DEVICE_NOT_FOUND;
  return backend->Open(deviceNumber, handle);
}

FT_STATUS FT_Close(FT_HANDLE handle) {
  ft::Backend* backend = ft::CurrentBackend();
  // A missing backend is reported as a bad handle, because no backend can have issued this one.
  return backend == nullptr ? FT_INVALID_HANDLE : backend->Close(handle);
}

FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate) {
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr ? FT_INVALID_HANDLE : backend->SetBaudRate(handle, baudRate);
}

FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon,
                            std::uint8_t xoff) {
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr ? FT_INVALID_HANDLE
                            : backend->SetFlowControl(handle, flowControl, xon, xoff);
}

FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                         std::uint32_t writeTimeoutMs) {
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr ? FT_INVALID_HANDLE
                            : backend->SetTimeouts(handle, readTimeoutMs, writeTimeoutMs);
}

FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask) {
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr ? FT_INVALID_HANDLE : backend->Purge(handle, mask);
}

FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t count, std::uint32_t* received) {
  std::uint32_t ignored = 0;
  // A null count pointer is allowed and the count goes to a local instead. It is zeroed before any
  // check, so it reads 0 whenever the call is rejected here.
  if (received == nullptr) received = &ignored;
  *received = 0;
  // A null buffer passes only with count 0, so a zero-length read still reaches the backend.
  if (buffer == nullptr && count > 0) return FT_INVALID_PARAMETER;
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr
             ? FT_INVALID_HANDLE
             : backend->Read(handle, static_cast<std::uint8_t*>(buffer), count, received);
}

FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t count,
                   std::uint32_t* written) {
  std::uint32_t ignored = 0;
  if (written == nullptr) written = &ignored;
  *written = 0;
  if (buffer == nullptr && count > 0) return FT_INVALID_PARAMETER;
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr
             ? FT_INVALID_HANDLE
             : backend->Write(handle, static_cast<const std::uint8_t*>(buffer), count, written);
}

FT_STATUS FT_GetLatencyTimer(FT_HANDLE handle, std::uint8_t* milliseconds) {
  if (milliseconds == nullptr) return FT_INVALID_PARAMETER;
  ft::Backend* backend = ft::CurrentBackend();
  return backend == nullptr ? FT_INVALID_HANDLE : backend->GetLatencyTimer(handle, milliseconds);
}
