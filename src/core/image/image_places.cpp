/*
 * Finds which part of a memory image a byte offset belongs to, and compares an expected image with
 * one read back while ignoring the stored dates. LocateOffset checks the header first, then the
 * directory entries, then each block that ReadMemoryImage found, and anything else is fill.
 * InBlock splits a block by the offsets of its fixed head and the sizes of its records. The
 * comparison functions parse only `expected` and look each differing byte up in that image.
 */
#include "core/image/image_places.h"

#include <algorithm>

#include "core/image/image_format.h"

namespace vemrak {
namespace {

// Offsets inside a block: head and date, then the name field, then the record counts.
ImagePlace InBlock(const ImageBlock& block, std::size_t index, std::uint64_t at) {
  ImagePlace place;
  place.block = index;
  if (at < kBlockDateOffset) {
    place.part = ImagePart::kBlockHead;
  } else if (at < kNameFieldOffset) {
    place.part = ImagePart::kBlockDate;
  } else if (at < kBlockHeadAndNameBytes) {
    place.part = ImagePart::kBlockName;
  } else if (at < kBlockFixedBytes) {
    place.part = ImagePart::kBlockCounts;
  } else if (const std::uint64_t record = at - kBlockFixedBytes;
             record < kAbmnRecordBytes * block.abmnCount) {
    place.part = ImagePart::kAbmnRow;
    // Rows count from 1; `field` is the byte within the 4-byte record, one byte for each
    // electrode.
    place.row = record / kAbmnRecordBytes + 1;
    place.field = record % kAbmnRecordBytes;
  } else {
    place.part = ImagePart::kXyzRow;
    const std::uint64_t xyz = record - kAbmnRecordBytes * block.abmnCount;
    place.row = xyz / kXyzRecordBytes + 1;
    // The point number's byte, then a single of 4 bytes for each coordinate.
    const std::uint64_t within = xyz % kXyzRecordBytes;
    // Example: within 0 gives field 0 (the point), within 1 to 4 gives 1 (X), 5 to 8 gives 2 (Y)
    // and 9 to 12 gives 3 (Z).
    place.field = within == 0 ? 0 : 1 + (within - 1) / sizeof(float);
  }
  return place;
}

}  // namespace

std::optional<std::size_t> FirstDifferenceBesideDates(std::span<const std::uint8_t> expected,
                                                      std::span<const std::uint8_t> read) {
  // `expected` must be an image that ReadMemoryImage accepts, or this throws; `read` is only
  // compared byte by byte, never parsed.
  const ImageContents contents = ReadMemoryImage(expected);
  for (std::size_t offset = 0; offset < expected.size(); ++offset) {
    // A `read` that is too short differs at its first missing byte; bytes that `read` holds beyond
    // `expected` are never looked at.
    if (offset >= read.size()) return offset;
    if (expected[offset] != read[offset] &&
        LocateOffset(contents, offset).part != ImagePart::kBlockDate)
      return offset;
  }
  return std::nullopt;
}

bool OnlyDatesDiffer(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> read) {
  // A shorter `read` is refused here, before std::equal reads `expected.size()` bytes from it;
  // equal images give false.
  if (read.size() < expected.size()) return false;
  return !std::equal(expected.begin(), expected.end(), read.begin()) &&
         !FirstDifferenceBesideDates(expected, read);
}

ImagePlace LocateOffset(const ImageContents& contents, std::uint64_t offset) {
  if (offset < kImageHeaderBytes) return {ImagePart::kHeader};
  const std::uint64_t entries = offset - kImageHeaderBytes;
  // Offsets past the last directory entry go on to the block search, and those before the first
  // block end up as kFill.
  if (entries / kFileEntryBytes < contents.fileCount)
    return {ImagePart::kDirectory, 0, static_cast<std::size_t>(entries / kFileEntryBytes)};
  // A linear scan over the blocks; gaps between blocks and the tail after the last block give
  // kFill.
  for (std::size_t i = 0; i < contents.blocks.size(); ++i) {
    const ImageBlock& block = contents.blocks[i];
    if (offset >= block.offset && offset < block.offset + block.length)
      return InBlock(block, i, offset - block.offset);
  }
  return {ImagePart::kFill};
}

}  // namespace vemrak
