/*
 * Hands over the oldest echoed bytes, as many as fit in out, and drops them from the queue.
 */
#include "sim/firmware.h"

#include <algorithm>

namespace vemrak::sim {

std::size_t EchoFirmware::TakeReply(std::span<std::uint8_t> out) {
  const std::size_t count = std::min(out.size(), pending_.size());
  std::copy_n(pending_.begin(), count, out.begin());
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
  return count;
}

}  // namespace vemrak::sim
