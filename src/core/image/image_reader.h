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

// The name field up to its zero byte (all 13 bytes when it has none).
std::string NameFieldText(const std::array<std::uint8_t, kNameFieldBytes>& field);

}  // namespace vemrak
