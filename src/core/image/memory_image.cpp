/*
 * Builds the instrument's memory image in a TMemoryStream in two passes over the program files.
 * The stream is first filled with kFillByte up to kMaxImageBytes and the header is written. Every
 * file's rows are then counted, and PlanImage turns the counts into start pages and an image
 * length, which CheckImageLimits tests before any record is written. The directory gets one entry
 * per start page, and each file's block is written at its page: a fixed front, then ABMN records,
 * then XYZ records, read from the file a second time. Finally the stream is cut to the planned
 * length.
 */
#include "core/image/memory_image.h"

#include <array>
#include <vector>

#include "core/image/image_format.h"
#include "core/image/row_counts.h"
#include "core/image/row_records.h"
#include "core/image/section_scan.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/file_date.h"
#include "platform/rtl/short_name.h"

namespace vemrak {
namespace {

void FillStream(rtl::TMemoryStream& stream) {
  // Filling the whole maximum first leaves every byte the later writes skip at the fill byte.
  const std::vector<std::uint8_t> fill(kMaxImageBytes, kFillByte);
  stream.Clear();
  stream.Write(fill.data(), fill.size());
  stream.SetPosition(0);
}

void WriteHeader(rtl::TMemoryStream& stream, std::size_t fileCount, std::uint16_t pageSize) {
  std::array<std::uint8_t, kImageHeaderBytes> header{};
  // Header length first, then version, file count and page size; the count and the page size are
  // stored in 16 bits.
  PutU32(&header[0], kImageHeaderBytes);
  PutU16(&header[4], kImageVersion);
  PutU16(&header[6], static_cast<std::uint16_t>(fileCount));
  PutU16(&header[8], pageSize);
  stream.Write(header.data(), header.size());
}

std::vector<RowCounts> CountAllFiles(const std::vector<std::string>& paths) {
  std::vector<RowCounts> counts;
  counts.reserve(paths.size());
  for (const std::string& path : paths)
    counts.push_back(CountProgramRows(path));
  return counts;
}

void WriteDirectory(rtl::TMemoryStream& stream, const ImageLayout& layout) {
  for (const std::uint64_t startPage : layout.startPages) {
    std::array<std::uint8_t, kFileEntryBytes> entry{};
    // The start page is stored in 16 bits; CheckImageLimits has already run on the layout.
    PutU16(&entry[0], static_cast<std::uint16_t>(startPage));
    PutU16(&entry[2], kFileEntryTag);
    stream.Write(entry.data(), entry.size());
  }
}

void WriteBlockFront(rtl::TMemoryStream& stream, const std::string& path, const RowCounts& counts) {
  // The file's date is stored as two floats, whole days and the fraction of a day.
  const rtl::DayCountParts date = rtl::FileDateParts(path);
  std::array<std::uint8_t, kBlockFixedBytes> front{};
  front[0] = kBlockHeadAndNameBytes;
  // The length field counts the block without its head and name bytes.
  PutU32(&front[1], static_cast<std::uint32_t>(BlockLength(counts) - kBlockHeadAndNameBytes));
  PutF32(&front[kBlockDateOffset], date.wholeDays);
  PutF32(&front[kBlockDateOffset + sizeof(float)], date.fraction);
  const auto name = EncodeNameField(rtl::ShortFileName(path));
  std::copy(name.begin(), name.end(), front.begin() + kNameFieldOffset);
  front[26] = kRecordCountsBytes;
  PutU16(&front[27], kRecordCountsTag);
  PutU32(&front[29], static_cast<std::uint32_t>(counts.abmn));
  // Only the low 8 bits of the XYZ count are stored: 300 rows store 44.
  front[33] = static_cast<std::uint8_t>(counts.xyz & 0xFF);
  stream.Write(front.data(), front.size());
}

[[noreturn]] void ThrowChanged(const std::string& path) {
  throw rtl::EReadError("File " + path + " changed while the image was built");
}

// Converts and writes the rows of one kind of section; refuses a file that now holds other rows
// than were counted, since its block would no longer end where the directory says.
template <typename Convert>
void WriteRecords(rtl::TMemoryStream& stream, const std::string& path, std::string_view header,
                  std::int64_t counted, Convert convert) {
  std::int64_t written = 0;
  SectionScanFile(path, header, [&](const FieldList& fields) {
    // Throwing before the write keeps an extra row from spilling past the counted block.
    if (written == counted) ThrowChanged(path);
    const auto bytes = convert(fields);
    stream.Write(bytes.data(), bytes.size());
    ++written;
  });
  // Fewer rows than counted are refused too, since the next block would then not follow.
  if (written != counted) ThrowChanged(path);
}

void WriteFileBlock(rtl::TMemoryStream& stream, const std::string& path, const RowCounts& counts,
                    std::uint64_t startPage, std::uint16_t pageSize) {
  // Blocks start on page boundaries: start page 3 with page size 256 starts at byte 768.
  stream.SetPosition(static_cast<std::size_t>(startPage * pageSize));
  WriteBlockFront(stream, path, counts);
  // Each section is read from the file again, so a change since the counting is caught by
  // WriteRecords.
  WriteRecords(stream, path, kAbmnHeader, counts.abmn,
               [](const FieldList& fields) { return EncodeAbmnRecord(ConvertAbmnRow(fields)); });
  WriteRecords(stream, path, kXyzHeader, counts.xyz,
               [](const FieldList& fields) { return EncodeXyzRecord(ConvertXyzRow(fields)); });
}

}  // namespace

void BuildMemoryImage(const std::function<std::uint16_t()>& getPageSize, rtl::TMemoryStream& stream,
                      const std::vector<std::string>& paths) {
  FillStream(stream);
  const std::uint16_t pageSize = getPageSize();
  // Page size 0 is refused here, before any file is read and before PlanImage divides by it.
  if (pageSize == 0) throw rtl::EDivByZero();
  WriteHeader(stream, paths.size(), pageSize);
  // Every file is counted before the layout is planned, so the limits are checked before any
  // record is converted.
  const std::vector<RowCounts> counts = CountAllFiles(paths);
  const ImageLayout layout = PlanImage(pageSize, counts);
  CheckImageLimits(layout, pageSize);
  WriteDirectory(stream, layout);
  for (std::size_t i = 0; i < paths.size(); ++i)
    WriteFileBlock(stream, paths[i], counts[i], layout.startPages[i], pageSize);
  // Bytes beyond the planned length are cut off, and the position is reset for the reader.
  stream.SetSize(static_cast<std::size_t>(layout.length));
  stream.SetPosition(0);
}

void BuildImageOnly(const std::vector<std::string>& paths) {
  rtl::TMemoryStream stream;
  // The image is built with the offline page size and no device.
  BuildMemoryImage([] { return kOfflinePageSize; }, stream, paths);
  // The image is read from position 0 into a buffer of the full maximum size, and the buffer is
  // then dropped.
  std::vector<std::uint8_t> workBuffer(kMaxImageBytes);
  stream.Read(workBuffer.data(), workBuffer.size());
}

}  // namespace vemrak
