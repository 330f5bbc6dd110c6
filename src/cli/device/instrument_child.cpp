/*
 * Lets a run tell whether another run started it for one instrument of a set, and builds and reads
 * the handover that says so. The starting run writes HandoverText into a pipe on
 * kHandoverDescriptor and puts the same token in kRunVariable. ThisInstrumentChild reads both
 * once, on first use, and keeps the result for the life of the process. ReportPath,
 * ReportBesideSet and ProgressRelay all read that kept child, so the pipe is drained and closed
 * only once.
 */
#include "cli/device/instrument_child.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>

namespace vemrak::cli {
namespace {

constexpr char kHandoverMark[] = "vemrak2 run";

// Everything the pipe holds: the starting run wrote it before it started this run.
std::string ReadHandover() {
  struct stat status {};
  // Anything but a FIFO on the descriptor yields no text, so another kind of file left open there
  // is never read as a handover.
  if (::fstat(kHandoverDescriptor, &status) != 0 || !S_ISFIFO(status.st_mode)) return {};
  const int flags = ::fcntl(kHandoverDescriptor, F_GETFL);
  ::fcntl(kHandoverDescriptor, F_SETFL, flags | O_NONBLOCK);
  std::string text;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(kHandoverDescriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(kHandoverDescriptor);
  return text;
}

std::optional<InstrumentChild> ReadChild() {
  const char* token = std::getenv(kRunVariable);
  // Without the variable this is an ordinary run, and the handover pipe is never touched.
  if (token == nullptr) return std::nullopt;
  std::optional<InstrumentChild> child = ParseHandover(token, ReadHandover());
  if (!child) {
    std::cerr << kRunVariable
              << " is set, but this is no run that vemrak2 started for an instrument set: it is "
                 "ignored.\n";
    return std::nullopt;
  }
  struct stat status {};
  // The progress descriptor is used only if it too is a FIFO; otherwise progressFd stays -1 and
  // ProgressRelay gives null.
  if (::fstat(kProgressDescriptor, &status) == 0 && S_ISFIFO(status.st_mode))
    child->progressFd = kProgressDescriptor;
  return child;
}

}  // namespace

std::string NewRunToken() {
  std::random_device random;
  std::ostringstream token;
  token << std::hex;
  // Four values from std::random_device, written in hex with no separators, so the token's length
  // varies with the values drawn.
  for (int i = 0; i < 4; ++i)
    token << random();
  return token.str();
}

std::string HandoverText(const std::string& token, const InstrumentChild& child) {
  // Fields end with NUL, which no path holds: a report named with a newline cannot shift them.
  std::string text;
  for (const std::string& field : {std::string(kHandoverMark), token, child.device, child.report,
                                   child.besideReport, std::to_string(child.parent)})
    text += field + '\0';
  return text;
}

std::optional<InstrumentChild> ParseHandover(const std::string& token, const std::string& text) {
  std::istringstream fields(text);
  std::string mark, given, parent;
  InstrumentChild child;
  const auto next = [&fields](std::string& field) {
    return static_cast<bool>(std::getline(fields, field, '\0'));
  };
  // Fields are read in the order HandoverText writes them. An empty token, a token that differs,
  // or an empty device rejects the whole text; the report and besideReport fields may be empty.
  if (!next(mark) || mark != kHandoverMark || !next(given) || token.empty() || given != token ||
      !next(child.device) || child.device.empty() || !next(child.report) ||
      !next(child.besideReport) || !next(parent))
    return std::nullopt;
  const auto [end, error] =
      std::from_chars(parent.data(), parent.data() + parent.size(), child.parent);
  // The parent field must be digits to its very end: "1234" passes, while "12x" or an empty field
  // fails.
  if (error != std::errc() || end != parent.data() + parent.size()) return std::nullopt;
  return child;
}

const std::optional<InstrumentChild>& ThisInstrumentChild() {
  static const std::optional<InstrumentChild> child = ReadChild();
  return child;
}

std::string ReportPath(const std::string& given) {
  const auto& child = ThisInstrumentChild();
  return child ? child->report : given;
}

std::string ReportBesideSet() {
  const auto& child = ThisInstrumentChild();
  // While getppid still equals the recorded parent, the starting run is alive and collects the
  // report itself; once the child has a different parent the beside path is returned.
  if (!child || child->besideReport.empty() || ::getppid() == child->parent) return {};
  return child->besideReport;
}

std::ostream* ProgressRelay() {
  // Opened through /proc/self/fd so that an ofstream can write to an already open descriptor; if
  // it fails to open, the relay stays null.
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
