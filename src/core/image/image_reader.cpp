/*
 * Reads a memory image back and checks it against the layout that PlanImage makes, throwing
 * EInvalidImage at the first thing that differs. ReadMemoryImage checks the header, then goes
 * through the directory and blocks in order. It requires each start page to be the one the planner
 * would give, every byte outside the header, directory and blocks to be the fill byte, and the
 * length to end where the last block's pages end. ReadImageHeads applies the same head checks to
 * only the front of an image and reports how many bytes it needs next. Every read goes through
 * ImageBytes, which checks its bounds.
 */
#include "core/image/image_reader.h"

#include <algorithm>
#include <string>

#include "core/image/image_layout.h"

namespace vemrak {
namespace {

// Marked noreturn, so callers need no value or branch after a refusal.
[[noreturn]] void Refuse(const std::string& reason) {
  throw EInvalidImage(reason);
}

std::string Text(std::uint64_t value) {
  return std::to_string(value);
}

// Every access goes through here, so no offset that the image itself names can reach past it.
class ImageBytes {
 public:
  explicit ImageBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint64_t Size() const { return bytes_.size(); }
  const std::uint8_t* At(std::uint64_t offset, std::uint64_t count, const char* part) const {
    // Offset is checked against the size first, so `size - offset` cannot wrap and `offset +
    // count` is never computed.
    if (offset > bytes_.size() || count > bytes_.size() - offset)
      Refuse(std::string(part) + " at byte " + Text(offset) + " runs past the end of the image");
    return bytes_.data() + offset;
  }
  std::uint8_t U8(std::uint64_t offset, const char* part) const { return *At(offset, 1, part); }
  std::uint16_t U16(std::uint64_t offset, const char* part) const {
    return GetU16(At(offset, 2, part));
  }
  std::uint32_t U32(std::uint64_t offset, const char* part) const {
    return GetU32(At(offset, 4, part));
  }
  // Refuses the first byte of [from, to) that is not the fill byte.
  void ExpectFill(std::uint64_t from, std::uint64_t to) const {
    // Callers pass from ≤ to. In ReadMemoryImage each block starts strictly after the previous
    // part ends, so this always holds there.
    const std::uint8_t* begin = At(from, to - from, "fill");
    const std::uint8_t* bad =
        std::find_if(begin, begin + (to - from), [](std::uint8_t b) { return b != kFillByte; });
    if (bad != begin + (to - from))
      Refuse("byte " + Text(from + static_cast<std::uint64_t>(bad - begin)) +
             " lies outside every block but is not 0xFF");
  }

 private:
  std::span<const std::uint8_t> bytes_;
};

void ExpectValue(std::uint64_t actual, std::uint64_t expected, const std::string& what) {
  if (actual != expected)
    Refuse(what + " is " + Text(actual) + " where " + Text(expected) + " belongs");
}

// The header's own fields; the length is the caller's.
ImageContents ReadHeaderFields(const ImageBytes& image) {
  // The size is checked before any field is read, so a short image is refused with the header's
  // length rather than with a "runs past the end" message.
  if (image.Size() < kImageHeaderBytes) Refuse("it is shorter than the 10-byte header");
  ExpectValue(image.U32(0, "header"), kImageHeaderBytes, "the header length");
  ExpectValue(image.U16(4, "header"), kImageVersion, "the header's second field");
  ImageContents contents;
  contents.fileCount = image.U16(6, "header");
  contents.pageSize = image.U16(8, "header");
  // A page size of 0 is refused here, so every later division by the page size has a divisor.
  if (contents.pageSize == 0) Refuse("its page size is 0");
  return contents;
}

ImageContents ReadHeader(const ImageBytes& image) {
  // The size limit comes before any field is read.
  if (image.Size() > kMaxImageBytes) Refuse("it is longer than " + Text(kMaxImageBytes) + " bytes");
  ImageContents contents = ReadHeaderFields(image);
  contents.length = image.Size();
  // The image must be a whole number of pages, as PlanImage makes it.
  if (contents.length % contents.pageSize != 0)
    Refuse("its length " + Text(contents.length) + " is no whole number of " +
           Text(contents.pageSize) + "-byte pages");
  return contents;
}

void ReadRecordSamples(const ImageBytes& image, ImageBlock& block) {
  // The records follow the fixed part directly: all A B M N records first, then the X Y Z records.
  const std::uint64_t abmnStart = block.offset + kBlockFixedBytes;
  const std::uint64_t xyzStart = abmnStart + kAbmnRecordBytes * block.abmnCount;
  // Only the first and last record of each kind are decoded; ReadBlock has already checked that
  // the whole block lies within the image.
  if (block.abmnCount > 0) {
    block.firstAbmn = DecodeAbmnRecord(image.At(abmnStart, kAbmnRecordBytes, "record"));
    // The last A B M N record ends where the X Y Z records begin.
    block.lastAbmn =
        DecodeAbmnRecord(image.At(xyzStart - kAbmnRecordBytes, kAbmnRecordBytes, "record"));
  }
  if (block.xyzCount > 0) {
    block.firstXyz = DecodeXyzRecord(image.At(xyzStart, kXyzRecordBytes, "record"));
    block.lastXyz = DecodeXyzRecord(
        image.At(xyzStart + kXyzRecordBytes * (block.xyzCount - 1), kXyzRecordBytes, "record"));
  }
}

// The block's head, name field and record counts; its records are not looked at.
ImageBlock ReadBlockHead(const ImageBytes& image, std::uint64_t startPage, std::uint16_t pageSize,
                         const std::string& name) {
  ImageBlock block;
  block.startPage = startPage;
  block.offset = startPage * pageSize;
  const std::uint64_t at = block.offset;
  // Checks the whole fixed head in one step, so a truncated head is refused as a head rather than
  // by one of its fields.
  image.At(at, kBlockFixedBytes, "the head of a block");
  ExpectValue(image.U8(at, "block"), kBlockHeadAndNameBytes, name + "'s first byte");
  // This field counts the record counts and the records that follow them, as the computation of
  // `block.length` below shows.
  const std::uint64_t rest = image.U32(at + 1, "block");
  block.wholeDays = GetF32(image.At(at + 5, 4, "block"));
  block.fraction = GetF32(image.At(at + 9, 4, "block"));
  std::copy_n(image.At(at + kNameFieldOffset, kNameFieldBytes, "block"), kNameFieldBytes,
              block.nameField.begin());
  ExpectValue(image.U8(at + 26, "block"), kRecordCountsBytes, name + "'s counts length");
  ExpectValue(image.U16(at + 27, "block"), kRecordCountsTag, name + "'s counts tag");
  block.abmnCount = image.U32(at + 29, "block");
  const std::uint8_t xyzCountByte = image.U8(at + 33, "block");
  const std::uint64_t abmnBytes = kAbmnRecordBytes * block.abmnCount;
  // The stored length must cover the counts and the A B M N records, and leave a whole number of X
  // Y Z records. Example: 2 A B M N rows (8 bytes) and a rest of kRecordCountsBytes + 8 + 26 give
  // 2 X Y Z rows.
  if (rest < kRecordCountsBytes + abmnBytes ||
      (rest - kRecordCountsBytes - abmnBytes) % kXyzRecordBytes != 0)
    Refuse(name + "'s length " + Text(rest) + " does not match its record counts");
  const std::uint64_t recordBytes = rest - kRecordCountsBytes;
  block.xyzCount = (recordBytes - abmnBytes) / kXyzRecordBytes;
  // The stored count has one byte, so only the low 8 bits of the count derived from the length are
  // compared: 300 rows must be stored as 44.
  ExpectValue(xyzCountByte, block.xyzCount & 0xFF, name + "'s X Y Z count byte");
  block.length = kBlockFixedBytes + recordBytes;
  return block;
}

ImageBlock ReadBlock(const ImageBytes& image, std::uint64_t startPage, std::uint16_t pageSize,
                     const std::string& name) {
  ImageBlock block = ReadBlockHead(image, startPage, pageSize, name);
  // The whole block must lie within the image before any record sample is read.
  image.At(block.offset, block.length, name.c_str());
  ReadRecordSamples(image, block);
  return block;
}

std::uint64_t DirectoryEnd(std::uint16_t fileCount) {
  // Computed in 64 bits.
  return kImageHeaderBytes + std::uint64_t{kFileEntryBytes} * fileCount;
}

// The directory entry of block `i`: its start page, after its tag has been checked.
std::uint64_t StartPage(const ImageBytes& image, std::uint16_t i) {
  const std::uint64_t entry = kImageHeaderBytes + std::uint64_t{kFileEntryBytes} * i;
  ExpectValue(image.U16(entry + 2, "directory"), kFileEntryTag,
              "block " + Text(i) + "'s directory tag");
  return image.U16(entry, "directory");
}

}  // namespace

ImageContents ReadMemoryImage(std::span<const std::uint8_t> bytes) {
  const ImageBytes image(bytes);
  ImageContents contents = ReadHeader(image);
  const std::uint16_t pageSize = contents.pageSize;
  const std::uint64_t directoryEnd = DirectoryEnd(contents.fileCount);
  // The whole directory must be present before any entry is read.
  image.At(kImageHeaderBytes, directoryEnd - kImageHeaderBytes, "the directory");
  // The first block goes on the first page strictly after the directory, as in PlanImage.
  std::uint64_t expectedPage = NextPageBoundary(directoryEnd, pageSize) / pageSize;
  std::uint64_t filledFrom = directoryEnd;
  for (std::uint16_t i = 0; i < contents.fileCount; ++i) {
    const std::string name = "block " + Text(i);
    const std::uint64_t entry = kImageHeaderBytes + kFileEntryBytes * i;
    // The start page is read as 16 bits, so an expected page above 65535 can never match and is
    // refused here.
    ExpectValue(image.U16(entry, "directory"), expectedPage, name + "'s start page");
    ExpectValue(image.U16(entry + 2, "directory"), kFileEntryTag, name + "'s directory tag");
    ImageBlock block = ReadBlock(image, expectedPage, pageSize, name);
    // The gap between the end of the previous part and this block must be fill.
    image.ExpectFill(filledFrom, block.offset);
    filledFrom = block.offset + block.length;
    // Steps by the same rule as PlanImage: the block's length divided by the page size, plus one
    // page.
    expectedPage += block.length / pageSize + 1;
    contents.blocks.push_back(block);
  }
  // The image must end exactly at the last block's final page, and the rest of that page must be
  // fill.
  ExpectValue(contents.length, expectedPage * pageSize, "the image length");
  image.ExpectFill(filledFrom, contents.length);
  return contents;
}

ImageHeads ReadImageHeads(std::span<const std::uint8_t> front) {
  const ImageBytes image(front);
  ImageHeads heads;
  // Too little for the header: asks for the header's bytes and returns without reading anything.
  if (front.size() < kImageHeaderBytes) {
    heads.bytesNeeded = kImageHeaderBytes;
    return heads;
  }
  // ReadHeaderFields rather than ReadHeader, because the length of a prefix says nothing about the
  // length of the image.
  heads.contents = ReadHeaderFields(image);
  ImageContents& contents = heads.contents;
  const std::uint16_t pageSize = contents.pageSize;
  const std::uint64_t directoryEnd = DirectoryEnd(contents.fileCount);
  if (front.size() < directoryEnd) {
    heads.bytesNeeded = directoryEnd;
    return heads;
  }
  // Every head's place is in the directory, so one more read brings them all.
  std::uint64_t headsEnd = directoryEnd;
  for (std::uint16_t i = 0; i < contents.fileCount; ++i) {
    // Uses the start pages that the directory states, before they are checked, so that
    // `bytesNeeded` covers every head in one request. The limit keeps that request within the size
    // of the memory.
    const std::uint64_t headEnd = StartPage(image, i) * pageSize + kBlockFixedBytes;
    if (headEnd > kMaxImageBytes)
      Refuse("block " + Text(i) + "'s start page lies past the end of the memory");
    headsEnd = std::max(headsEnd, headEnd);
  }
  if (front.size() < headsEnd) {
    heads.bytesNeeded = headsEnd;
    return heads;
  }
  std::uint64_t expectedPage = NextPageBoundary(directoryEnd, pageSize) / pageSize;
  for (std::uint16_t i = 0; i < contents.fileCount; ++i) {
    const std::string name = "block " + Text(i);
    // The same start page and head checks as ReadMemoryImage; the records and the fill bytes are
    // not checked here.
    ExpectValue(StartPage(image, i), expectedPage, name + "'s start page");
    const ImageBlock block = ReadBlockHead(image, expectedPage, pageSize, name);
    expectedPage += block.length / pageSize + 1;
    contents.blocks.push_back(block);
  }
  // The length is the one the heads imply, and it is checked against the memory size because there
  // are no real image bytes to compare it with.
  contents.length = expectedPage * pageSize;
  if (contents.length > kMaxImageBytes)
    Refuse("its blocks reach past byte " + Text(kMaxImageBytes) + " of the memory");
  heads.complete = true;
  return heads;
}

std::string NameFieldText(const std::array<std::uint8_t, kNameFieldBytes>& field) {
  // Stops at the first zero byte; without one, all bytes of the field are kept.
  const auto end = std::find(field.begin(), field.end(), 0);
  return std::string(field.begin(), end);
}

}  // namespace vemrak
