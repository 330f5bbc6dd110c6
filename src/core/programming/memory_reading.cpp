/*
 * Reads the instrument's memory from page 0 within one session, letting a plan decide after each
 * read how far to go, and checks a built image against what came back. Read opens the port and the
 * session and asks the page size once. Each pass then rereads from page 0 with more pages, keeping
 * only the full pages of the latest read. Verify and VerifyImage go through VerifyWith, whose plan
 * builds the image on the first page size and asks for exactly its size. The session is closed
 * only when no reply went missing.
 */
#include "core/programming/memory_reading.h"

#include <algorithm>

#include "core/image/image_layout.h"
#include "core/image/memory_image.h"
#include "core/programming/memory_programming.h"
#include "platform/rtl/memory_stream.h"

namespace vemrak {
namespace {

// The pages that hold `bytes` bytes from offset 0, within the memory and one transfer.
std::uint16_t PagesFor(std::uint64_t bytes, std::uint16_t pageSize) {
  const std::uint64_t wanted = std::min<std::uint64_t>(bytes, kMaxImageBytes);
  // Rounds up; pageSize is never 0 here. For example, 1000 bytes in pages of 256 give (1000 + 255)
  // / 256 = 4 pages.
  const std::uint64_t pages = (wanted + pageSize - 1) / pageSize;
  return static_cast<std::uint16_t>(std::min<std::uint64_t>(pages, kMaxImagePages));
}

}  // namespace

MemoryReadOutcome MemoryReading::Read(int deviceIndex, const ReadPlan& plan) {
  MemoryReadOutcome outcome;
  if (!link_.OpenPort(deviceIndex, kBaudRate)) return outcome;
  const PortCloser closer(link_);
  outcome.reached = true;
  const SessionKey key = commands_.OpenSession(0);
  if (!commands_.Halted()) {
    // A page size that did not arrive stays 0: it is never shown as one the loader gave.
    const std::uint16_t pageSize = commands_.GetPageSize(key);
    if (!commands_.Halted()) outcome.pageSize = pageSize;
  }
  if (!commands_.Halted() && outcome.pageSize != 0) {
    // Every read moves pages of the size the plan was given, and no other.
    const PageSizeHold hold(commands_, outcome.pageSize);
    std::uint16_t pagesHeld = 0;
    for (;;) {
      std::uint64_t wanted = 0;
      try {
        wanted = plan(outcome.bytes, outcome.pageSize);
      } catch (...) {
        // Closes the session before the plan's exception leaves; the closer then closes the port.
        commands_.CloseSession(key);
        throw;
      }
      const std::uint16_t pages = PagesFor(wanted, outcome.pageSize);
      // Stops when the plan already has enough bytes, or when the next read would bring no more
      // pages than the last one did. This happens when the clamp in PagesFor caps the count, and
      // only the first case counts as complete.
      if (wanted <= outcome.bytes.size() || pages <= pagesHeld) {
        outcome.complete = wanted <= outcome.bytes.size();
        break;
      }
      std::vector<std::uint8_t> buffer(std::size_t{pages} * outcome.pageSize);
      std::uint16_t received = 0;
      commands_.ReadPages(key, buffer, 0, pages, &received);
      outcome.pageSizeChange = commands_.FirstPageSizeChange();
      // Breaks before counting anything, so `bytes` still holds the previous read.
      if (outcome.pageSizeChange) break;
      ++outcome.reads;
      outcome.pagesMoved += received;
      buffer.resize(std::size_t{received} * outcome.pageSize);
      outcome.bytes = std::move(buffer);
      pagesHeld = received;
      if (received < pages) break;
    }
  }
  // After a missing reply the session is left unclosed and sessionClosed stays false.
  if (commands_.Halted()) {
    outcome.missingReply = commands_.FirstMissingReply();
    return outcome;
  }
  outcome.sessionClosed = commands_.CloseSession(key) && !commands_.Halted();
  outcome.missingReply = commands_.FirstMissingReply();
  return outcome;
}

VerifyOutcome MemoryReading::Verify(int deviceIndex, const std::vector<std::string>& files) {
  return VerifyWith(deviceIndex, [&files](std::uint16_t pageSize) {
    rtl::TMemoryStream stream;
    BuildMemoryImage([pageSize] { return pageSize; }, stream, files);
    return std::vector<std::uint8_t>(stream.Bytes().begin(), stream.Bytes().end());
  });
}

VerifyOutcome MemoryReading::VerifyImage(int deviceIndex, std::span<const std::uint8_t> image,
                                         std::uint16_t imagePageSize) {
  return VerifyWith(deviceIndex, [&](std::uint16_t pageSize) {
    if (pageSize != imagePageSize) throw EPageSizeMismatch(imagePageSize, pageSize);
    return std::vector<std::uint8_t>(image.begin(), image.end());
  });
}

VerifyOutcome MemoryReading::VerifyWith(
    int deviceIndex, const std::function<std::vector<std::uint8_t>(std::uint16_t)>& imageFor) {
  VerifyOutcome outcome;
  bool built = false;
  outcome.read = Read(deviceIndex, [&](std::span<const std::uint8_t>, std::uint16_t pageSize) {
    // The plan runs on every pass but builds the image only once. For an empty image it wants 0
    // bytes, so nothing is read.
    if (!built) outcome.image = imageFor(pageSize);
    built = true;
    return std::uint64_t{outcome.image.size()};
  });
  // Read-back pages can run past the image's end, and a short read can fall short of it. Only the
  // overlap is compared.
  const std::size_t arrived = std::min(outcome.image.size(), outcome.read.bytes.size());
  outcome.difference =
      CompareImage(outcome.image, outcome.read.bytes, arrived, outcome.read.pageSize);
  return outcome;
}

}  // namespace vemrak
