// What a byte of a memory image belongs to, in the terms of the program files it was built from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/image/image_reader.h"

namespace vemrak {

enum class ImagePart {
  kHeader,
  kDirectory,    // `entry` is the directory entry, from 0
  kBlockHead,    // the block's length
  kBlockDate,    // the file's date
  kBlockName,    // the short name field
  kBlockCounts,  // the record counts
  kAbmnRow,      // `row` counts from 1 in the file's order
  kXyzRow,       // `row` counts from 1 in the file's order
  kFill,         // erased bytes between the parts
};

struct ImagePlace {
  ImagePart part = ImagePart::kFill;
  std::size_t block = 0;  // for the block's parts: the block (the file), from 0
  std::size_t entry = 0;
  std::uint64_t row = 0;
  // For a row's byte, the field it belongs to: A, B, M, N from 0, or the point, X, Y, Z from 0.
  std::size_t field = 0;
};

// Whether `read` holds the image `expected` but for the stored dates of its files: the same
// programs from files saved at other times. False when nothing differs.
bool OnlyDatesDiffer(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> read);

// The first byte where `read` differs from the image `expected` outside the stored dates of its
// files, where the programs themselves differ; none when only dates (or nothing) differ.
std::optional<std::size_t> FirstDifferenceBesideDates(std::span<const std::uint8_t> expected,
                                                      std::span<const std::uint8_t> read);

// Where `offset` lies in the image that `contents` describes (blocks as ReadMemoryImage gives).
ImagePlace LocateOffset(const ImageContents& contents, std::uint64_t offset);

}  // namespace vemrak
