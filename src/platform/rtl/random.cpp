/*
 * One process-wide Mersenne Twister is created on first use with its default seed, and it keeps
 * that seed until Randomize or RandSeed reseeds it.
 */
#include "platform/rtl/random.h"

#include <chrono>
#include <random>

namespace rtl {
namespace {
std::mt19937& Generator() {
  static std::mt19937 generator;
  return generator;
}
}  // namespace

void Randomize() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  // Only the low 32 bits of the microsecond count are kept.
  RandSeed(static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
}

void RandSeed(std::uint32_t seed) {
  Generator().seed(seed);
}

int Random(int range) {
  if (range <= 0) return 0;
  return std::uniform_int_distribution<int>(0, range - 1)(Generator());
}

}  // namespace rtl
