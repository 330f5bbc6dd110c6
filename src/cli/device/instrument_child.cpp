#include "cli/device/instrument_child.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string_view>

namespace vemrak::cli {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::optional<InstrumentChild> ReadChild() {
  const std::string device = Variable(kInstrumentVariable);
  if (device.empty()) return std::nullopt;
  InstrumentChild child{device, Variable(kInstrumentReportVariable), -1};
  const std::string fd = Variable(kProgressFdVariable);
  int number = -1;
  if (const auto [end, error] = std::from_chars(fd.data(), fd.data() + fd.size(), number);
      error == std::errc() && end == fd.data() + fd.size() && number > 2)
    child.progressFd = number;
  return child;
}

}  // namespace

const std::optional<InstrumentChild>& ThisInstrumentChild() {
  static const std::optional<InstrumentChild> child = ReadChild();
  return child;
}

std::string ReportPath(const std::string& given) {
  const auto& child = ThisInstrumentChild();
  return child ? child->report : given;
}

std::ostream* ProgressRelay() {
  static const std::unique_ptr<std::ofstream> relay = [] {
    const auto& child = ThisInstrumentChild();
    if (!child || child->progressFd < 0) return std::unique_ptr<std::ofstream>();
    // The descriptor is the write end of a pipe that the starting run reads.
    auto stream =
        std::make_unique<std::ofstream>("/proc/self/fd/" + std::to_string(child->progressFd));
    return stream->is_open() ? std::move(stream) : std::unique_ptr<std::ofstream>();
  }();
  return relay.get();
}

}  // namespace vemrak::cli
