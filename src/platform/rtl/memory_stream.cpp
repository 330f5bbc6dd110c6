/*
 * Keeps the bytes in a vector and the position as a separate index that may lie past the end. At
 * such a position Write fills the gap by resizing, and Read returns 0.
 */
#include "platform/rtl/memory_stream.h"

#include <algorithm>
#include <cstring>

namespace rtl {

void TMemoryStream::Clear() {
  bytes_.clear();
  position_ = 0;
}

void TMemoryStream::Write(const void* data, std::size_t count) {
  if (count == 0) return;
  // The resize zero-fills any gap between the old end and the position.
  if (position_ + count > bytes_.size()) bytes_.resize(position_ + count);
  std::memcpy(bytes_.data() + position_, data, count);
  position_ += count;
}

std::size_t TMemoryStream::Read(void* data, std::size_t count) {
  if (position_ >= bytes_.size()) return 0;
  const std::size_t available = std::min(count, bytes_.size() - position_);
  std::memcpy(data, bytes_.data() + position_, available);
  position_ += available;
  return available;
}

void TMemoryStream::SetSize(std::size_t size) {
  bytes_.resize(size);
  position_ = std::min(position_, size);
}

}  // namespace rtl
