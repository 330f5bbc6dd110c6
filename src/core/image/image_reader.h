// Reading a memory image back: every part checked against the layout the builder makes, so that
// any byte sequence is either described in full or refused with the first thing wrong with it.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/image/image_format.h"
#include "core/image/row_records.h"
#include "platform/rtl/errors.h"

namespace vemrak {

class EInvalidImage : public rtl::Exception {
  using Exception::Exception;
};

struct ImageBlock {
  std::uint64_t startPage = 0;
  std::uint64_t offset = 0;
  std::uint64_t length = 0;  // the whole block, head to last record
  float wholeDays = 0.0f;
  float fraction = 0.0f;
  std::array<std::uint8_t, kNameFieldBytes> nameField{};
  std::uint64_t abmnCount = 0;
  std::uint64_t xyzCount = 0;  // from the block length; the stored count byte is its low 8 bits
  std::optional<AbmnRecord> firstAbmn;
  std::optional<AbmnRecord> lastAbmn;
  std::optional<XyzRecord> firstXyz;
  std::optional<XyzRecord> lastXyz;
};

struct ImageContents {
  std::uint16_t fileCount = 0;
  std::uint16_t pageSize = 0;
  std::uint64_t length = 0;
  std::vector<ImageBlock> blocks;
};

// Throws EInvalidImage naming the first part that is not as the builder writes it.
ImageContents ReadMemoryImage(std::span<const std::uint8_t> image);

// What the front of an image tells about it: the header, the directory and each block's head,
// without the records.
struct ImageHeads {
  bool complete = false;          // every head was within the bytes given
  std::uint64_t bytesNeeded = 0;  // when not complete: the bytes from offset 0 the next step needs
  ImageContents contents;         // when complete: blocks without record samples, and the length
                                  // the image has by its heads
};

// Reads as much of an image's description as `front` (its first bytes) holds. Call it again
// with at least `bytesNeeded` bytes until it is complete; it never needs the records. Throws
// EInvalidImage for what is not as the builder writes it.
ImageHeads ReadImageHeads(std::span<const std::uint8_t> front);

// The name field up to its zero byte (all 13 bytes when it has none).
std::string NameFieldText(const std::array<std::uint8_t, kNameFieldBytes>& field);

}  // namespace vemrak
