// A D2XX-shaped driver interface for FTDI USB-serial chips. The names, argument shapes and the
// success value follow the vendor's public interface; every other status value is our own.
// Each call is forwarded to the backend installed through ft::SetBackend (ft_backend.h).
#pragma once

#include <cstdint>

using FT_STATUS = std::uint32_t;
using FT_HANDLE = void*;

inline constexpr FT_STATUS FT_OK = 0;
inline constexpr FT_STATUS FT_INVALID_HANDLE = 1;
inline constexpr FT_STATUS FT_DEVICE_NOT_FOUND = 2;
inline constexpr FT_STATUS FT_DEVICE_NOT_OPENED = 3;
inline constexpr FT_STATUS FT_IO_ERROR = 4;
inline constexpr FT_STATUS FT_INSUFFICIENT_RESOURCES = 5;
inline constexpr FT_STATUS FT_INVALID_PARAMETER = 6;
inline constexpr FT_STATUS FT_INVALID_BAUD_RATE = 7;
// The device exists but the operating system refuses access to it (permissions).
inline constexpr FT_STATUS FT_ACCESS_DENIED = 16;
// The device exists but another driver or program holds it.
inline constexpr FT_STATUS FT_DEVICE_BUSY = 17;
inline constexpr FT_STATUS FT_OTHER_ERROR = 18;
// The driver does not offer the call.
inline constexpr FT_STATUS FT_NOT_SUPPORTED = 19;

inline constexpr std::uint32_t FT_LIST_NUMBER_ONLY = 0x80000000;
inline constexpr std::uint16_t FT_FLOW_RTS_CTS = 0x0100;
inline constexpr std::uint32_t FT_PURGE_RX = 1;
inline constexpr std::uint32_t FT_PURGE_TX = 2;

// With FT_LIST_NUMBER_ONLY, arg1 points to a 32-bit count and arg2 is unused.
FT_STATUS FT_ListDevices(void* arg1, void* arg2, std::uint32_t flags);
FT_STATUS FT_Open(int deviceNumber, FT_HANDLE* handle);
FT_STATUS FT_Close(FT_HANDLE handle);
FT_STATUS FT_SetBaudRate(FT_HANDLE handle, std::uint32_t baudRate);
FT_STATUS FT_SetFlowControl(FT_HANDLE handle, std::uint16_t flowControl, std::uint8_t xon,
                            std::uint8_t xoff);
FT_STATUS FT_SetTimeouts(FT_HANDLE handle, std::uint32_t readTimeoutMs,
                         std::uint32_t writeTimeoutMs);
FT_STATUS FT_Purge(FT_HANDLE handle, std::uint32_t mask);
// Returns once `count` bytes have arrived or the read time-out has passed. Only the bytes that
// arrived are stored; the rest of the buffer keeps its content.
FT_STATUS FT_Read(FT_HANDLE handle, void* buffer, std::uint32_t count, std::uint32_t* received);
FT_STATUS FT_GetLatencyTimer(FT_HANDLE handle, std::uint8_t* milliseconds);
FT_STATUS FT_Write(FT_HANDLE handle, const void* buffer, std::uint32_t count,
                   std::uint32_t* written);
