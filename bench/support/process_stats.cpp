/*
 * Reads the system's own accounting: the calling thread's CPU time from clock_gettime, the
 * process's CPU time from getrusage as user plus system time, and resident memory from the
 * kibibyte fields of /proc/self/status, scaled to bytes.
 */
#include "support/process_stats.h"

#include <sys/resource.h>
#include <time.h>

#include <fstream>
#include <string>

namespace vemrak::bench {
namespace {

std::chrono::nanoseconds FromTimespec(const timespec& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

std::chrono::nanoseconds FromTimeval(const timeval& time) {
  return std::chrono::seconds(time.tv_sec) + std::chrono::microseconds(time.tv_usec);
}

std::uint64_t StatusKiB(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string name;
  std::uint64_t kib = 0;
  // Takes the first word of each line, such as "VmRSS:", and skips the rest of that line. A key
  // that is missing, or a file that cannot be read, gives 0.
  while (status >> name) {
    if (name == key + ":" && status >> kib) return kib;
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace

std::chrono::nanoseconds ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return FromTimespec(now);
}

std::chrono::nanoseconds ProcessCpuTime() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return FromTimeval(usage.ru_utime) + FromTimeval(usage.ru_stime);
}

std::uint64_t ResidentBytes() {
  return StatusKiB("VmRSS") * 1024;
}

std::uint64_t PeakResidentBytes() {
  return StatusKiB("VmHWM") * 1024;
}

}  // namespace vemrak::bench
