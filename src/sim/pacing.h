// How long the bytes of a simulated FTDI device take. With everything off (the default) a reply
// is with the host as soon as its request has been written.
#pragma once

#include <chrono>
#include <cstdint>

namespace vemrak::sim {

using namespace std::chrono_literals;

inline constexpr std::uint32_t kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
inline constexpr std::uint32_t kPowerOnBaudRate = 9600;
inline constexpr std::size_t kPacketPayload = 62;  // a 64-byte USB packet less 2 status bytes
inline constexpr std::chrono::milliseconds kUsbFrame{1ms};
inline constexpr std::chrono::milliseconds kChipLatencyTimer{16ms};

struct Pacing {
  // Every byte takes 10 bit times at the port's baud rate, in both directions.
  bool lineRate = false;
  // The chip hands a part-filled packet to the host this long after its last byte came in;
  // 0 hands it over at once.
  std::chrono::milliseconds latencyTimer{0ms};
  // Hand-overs to the host happen only at the start of a 1 ms USB frame.
  bool usbFrames = false;

  static Pacing Off() { return {}; }
  static Pacing LineRateOnly() { return {.lineRate = true}; }
  // A real chip: line rate, its latency timer and USB frames.
  static Pacing Chip(std::chrono::milliseconds latency = kChipLatencyTimer) {
    return {.lineRate = true, .latencyTimer = latency, .usbFrames = true};
  }
};

// Wire time of one byte at `baud`; zero for a rate of 0, which no real line has.
constexpr std::chrono::nanoseconds ByteTime(std::uint32_t baud) {
  if (baud == 0) return 0ns;
  return std::chrono::nanoseconds(std::chrono::nanoseconds(1s).count() * kBitsPerByte / baud);
}

}  // namespace vemrak::sim
