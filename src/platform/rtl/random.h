// The run-time library's random generator: seeded once at start-up, drawn from by the test pattern.
#pragma once

#include <cstdint>

namespace rtl {

// Seeds the generator from the time of day.
void Randomize();
// Seeds the generator with a fixed value (tests).
void RandSeed(std::uint32_t seed);
// A uniform whole number from 0 up to but not including `range`; 0 when `range` is not positive.
int Random(int range);

}  // namespace rtl
