// One simulated FTDI device: the firmware behind it and the timing of both serial directions.
//
// Timing model. Host bytes leave at once and go down the line one after another, each taking
// its wire time; the firmware takes each byte when it has fully arrived. Reply bytes produced by
// a byte are ready at that byte's arrival and go up the line one after another at the line rate.
// The chip collects them into USB packets (ChipReceiver), and a read returns as soon as the bytes
// it asked for have been handed over, or at its time-out with those that have. A read is the one
// call that costs time. Not modelled: flow control (the chip's buffers never fill), the host's
// own USB transfer of written bytes, and write time-outs.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>

#include "platform/clock.h"
#include "sim/chip_receiver.h"
#include "sim/firmware.h"
#include "sim/pacing.h"

namespace vemrak::sim {

class SimDevice {
 public:
  using time_point = Clock::time_point;
  using duration = Clock::duration;

  struct ReadResult {
    std::size_t received = 0;
    time_point returnAt;
  };

  explicit SimDevice(std::unique_ptr<Firmware> firmware);

  Firmware& GetFirmware() { return *firmware_; }
  void SetPacing(const Pacing& pacing);
  void SetBaudRate(std::uint32_t baud) { baud_ = baud; }

  void Write(std::span<const std::uint8_t> bytes, time_point now);
  // Fills the front of `buffer` with what arrives by the time-out; the rest is not touched.
  ReadResult Read(std::span<std::uint8_t> buffer, time_point now, duration timeout);
  // Drops every reply byte that has left the device by `now`; later ones still come.
  void PurgeReceive(time_point now);
  // Unplugging: the firmware restarts its communication and everything in flight is lost.
  void PowerCycle();

 private:
  // Reply bytes the firmware produced in answer to one host byte.
  struct Batch {
    std::uint64_t bytes;
    time_point readyAt;
  };

  duration LineByteTime() const;
  void NoteReplies(time_point readyAt);
  std::optional<time_point> NextEmission() const;
  // Moves the device's next reply byte up the line; with `keep` false it is lost (a purge).
  void EmitOne(bool keep);
  void EmitUntil(time_point moment, bool keep);

  std::unique_ptr<Firmware> firmware_;
  Pacing pacing_;
  std::uint32_t baud_ = kPowerOnBaudRate;
  time_point hostLineFree_{};
  time_point deviceLineFree_{};
  std::deque<Batch> batches_;
  std::uint64_t batchedBytes_ = 0;
  ChipReceiver chip_;
};

}  // namespace vemrak::sim
