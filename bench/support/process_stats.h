// CPU time and resident memory as the system accounts them. The figures are CPU time, so that
// other work on a shared machine does not count against the program.
#pragma once

#include <chrono>
#include <cstdint>

namespace vemrak::bench {

// The calling thread's CPU time.
std::chrono::nanoseconds ThreadCpuTime();
// The whole process's CPU time, user and system, all threads.
std::chrono::nanoseconds ProcessCpuTime();

// From /proc/self/status: the resident set now (VmRSS) and its peak (VmHWM), in bytes.
std::uint64_t ResidentBytes();
std::uint64_t PeakResidentBytes();

inline constexpr double kMiB = 1024.0 * 1024.0;

}  // namespace vemrak::bench
