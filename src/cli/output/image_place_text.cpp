/*
 * Names places in a memory image and formats stored bytes for messages. PlaceInImage reads the
 * image, finds which part holds an offset, and lets PlaceText phrase it. PlaceText uses files and
 * blocks in the same order, so block 0 is the first program file. The flag returned with the text
 * marks an A B M N electrode byte. Callers then show such a byte as a number through
 * StoredByteText, and other bytes as plain hex.
 */
#include "cli/output/image_place_text.h"

#include <cstdio>

#include "core/image/image_reader.h"
#include "core/image/row_records.h"

namespace vemrak::cli {
namespace {

// `block` counts from 0, so block 1 gives "file 2", followed by the name in brackets when `files`
// has an entry for it; a block past the end of `files` gets the number alone.
std::string FileText(std::size_t block, const std::vector<std::string>& files) {
  std::string text = "file " + std::to_string(block + 1);
  if (block < files.size()) text += " (" + files[block] + ")";
  return text;
}

// The number the file writes for an electrode's byte; "?" for the byte no number gives.
std::string ElectrodeText(std::uint8_t byte) {
  const std::optional<std::int32_t> electrode = ElectrodeOfByte(byte);
  return electrode ? std::to_string(*electrode) : "?";
}

}  // namespace

std::string PlaceText(const ImagePlace& place, const std::vector<std::string>& files) {
  switch (place.part) {
    case ImagePart::kHeader:
      return "the header";
    case ImagePart::kDirectory:
      // Directory entries get 1 added here, while `place.row` is printed as it stands.
      return "directory entry " + std::to_string(place.entry + 1);
    case ImagePart::kBlockHead:
      return FileText(place.block, files) + ", its length";
    case ImagePart::kBlockDate:
      return FileText(place.block, files) + ", its stored date";
    case ImagePart::kBlockName:
      return FileText(place.block, files) + ", its short name";
    case ImagePart::kBlockCounts:
      return FileText(place.block, files) + ", its row counts";
    case ImagePart::kAbmnRow:
      return FileText(place.block, files) + ", A B M N row " + std::to_string(place.row) +
             ", electrode " + kAbmnFieldNames[place.field];
    case ImagePart::kXyzRow:
      return FileText(place.block, files) + ", X Y Z row " + std::to_string(place.row) + ", " +
             (place.field == 0 ? "the point number" : kXyzFieldNames[place.field]);
    case ImagePart::kFill:
      break;
  }
  // kFill breaks out of the switch to reach this text.
  return "the erased space between the parts";
}

BytePlace PlaceInImage(std::span<const std::uint8_t> image, std::uint64_t offset,
                       const std::vector<std::string>& files) {
  const ImagePlace place = LocateOffset(ReadMemoryImage(image), offset);
  // Only an A B M N row marks the byte as an electrode's.
  return {PlaceText(place, files), place.part == ImagePart::kAbmnRow};
}

std::string HexByte(std::uint8_t byte) {
  char text[4];
  // "%02X" writes two hex digits for any byte (0x0A gives "0A"), so the four chars hold them and
  // the terminator.
  std::snprintf(text, sizeof text, "%02X", byte);
  return text;
}

std::string ElectrodesText(std::span<const std::uint8_t> bytes) {
  std::string numbers;
  std::string stored;
  for (const std::uint8_t byte : bytes) {
    numbers += (numbers.empty() ? "" : " ") + ElectrodeText(byte);
    stored += (stored.empty() ? "" : " ") + HexByte(byte);
  }
  // Two bytes give "n1 n2 [HH HH]", with "?" for a byte no electrode number matches; an empty span
  // gives " []".
  return numbers + " [" + stored + "]";
}

std::string StoredByteText(std::uint8_t byte, bool electrode) {
  // An electrode byte becomes "number (byte 0xHH)"; any other byte becomes "0xHH".
  return electrode ? ElectrodeText(byte) + " (byte 0x" + HexByte(byte) + ")" : "0x" + HexByte(byte);
}

}  // namespace vemrak::cli
