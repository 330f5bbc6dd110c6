// Reading the instrument's memory without writing a byte of it. Every read starts at page 0, as
// the load's read-back does: to reach page k, pages 0 to k are read.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/link/device_link.h"
#include "core/link/loader_commands.h"
#include "core/programming/image_compare.h"

namespace vemrak {

// Given the memory's first bytes read so far and the loader's page size, how many bytes from
// offset 0 are wanted; no more than it already has when that is enough.
using ReadPlan =
    std::function<std::uint64_t(std::span<const std::uint8_t> front, std::uint16_t pageSize)>;

struct MemoryReadOutcome {
  bool reached = false;        // the port opened
  std::uint16_t pageSize = 0;  // the loader's page size, once it arrived
  // The memory from offset 0: the pages of the last read that arrived in full.
  std::vector<std::uint8_t> bytes;
  std::uint32_t pagesMoved = 0;  // pages that came over the line in all reads together
  std::uint32_t reads = 0;
  bool complete = false;  // the plan got everything it asked for
  // A read's own page-size request answered another size than the plan was given; that read
  // moved nothing and the reading ended there.
  std::optional<PageSizeChange> pageSizeChange;
  bool sessionClosed = false;  // the loader confirmed the session's end
  std::optional<MissingReply> missingReply;
};

// A verification: the image built for the loader's page size against what the loader holds.
struct VerifyOutcome {
  MemoryReadOutcome read;
  std::vector<std::uint8_t> image;  // empty when the build never ran (no page size)
  ImageDifference difference;       // over the bytes that arrived
};

class MemoryReading {
 public:
  MemoryReading(DeviceLink& link, LoaderCommands& commands) : link_(link), commands_(commands) {}

  // Opens a session, reads from page 0 as far as `plan` wants (each read reaching further than
  // the last, never past the memory), then closes the session. Only session, page size, page
  // reads and the session's end go to the loader; under MissingReplyPolicy::kStop nothing more
  // goes after a reply that did not arrive.
  // An exception from `plan` ends the session before it passes on.
  MemoryReadOutcome Read(int deviceIndex, const ReadPlan& plan);
  // Builds the image of `files` on the loader's page size, reads back exactly its pages and
  // compares. Writes nothing. Errors of the build are thrown as rtl::Exception.
  VerifyOutcome Verify(int deviceIndex, const std::vector<std::string>& files);
  // The same for an image built before for `imagePageSize`; a loader with another page size
  // ends it with EPageSizeMismatch before anything is read.
  VerifyOutcome VerifyImage(int deviceIndex, std::span<const std::uint8_t> image,
                            std::uint16_t imagePageSize);

 private:
  VerifyOutcome VerifyWith(int deviceIndex,
                           const std::function<std::vector<std::uint8_t>(std::uint16_t)>& imageFor);

  DeviceLink& link_;
  LoaderCommands& commands_;
};

}  // namespace vemrak
