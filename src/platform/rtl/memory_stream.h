// A growable byte buffer with a position, read and written like a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace rtl {

class TMemoryStream {
 public:
  // Size 0, position 0.
  void Clear();
  // Writes at the position and moves it on; the stream grows when the write passes its end, and a
  // gap between the old end and the position reads as zeros.
  void Write(const void* data, std::size_t count);
  // Copies up to `count` bytes from the position on, moves the position on and returns how many.
  std::size_t Read(void* data, std::size_t count);

  std::size_t Position() const { return position_; }
  void SetPosition(std::size_t position) { position_ = position; }
  std::size_t Size() const { return bytes_.size(); }
  // Keeps the bytes before `size`; new bytes read as zeros. A position beyond the new end moves
  // to the end.
  void SetSize(std::size_t size);

  std::span<const std::uint8_t> Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace rtl
