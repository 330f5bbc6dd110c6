// Program-file bytes through the reader and the image builder. Either the build yields an image
// that keeps every rule of the layout, or it stops with one of the reader's messages, located at
// its file and line. The check of program files agrees: no reader errors where the build
// succeeds, and the builder's error among its findings, at the same line.
//
// Input: the page size (2 bytes, little-endian, 0 included), one byte whose lowest bit asks for
// a second file, then the first file's bytes; with a second file, everything after the first 0x1E
// byte is the second file's.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/image/image_layout.h"
#include "core/image/image_reader.h"
#include "core/image/memory_image.h"
#include "core/image/program_check.h"
#include "core/image/row_counts.h"
#include "fuzz_support.h"
#include "platform/rtl/errors.h"
#include "platform/rtl/memory_stream.h"
#include "platform/rtl/short_name.h"

namespace vemrak::fuzz {
namespace {

constexpr std::size_t kPrefixBytes = 3;
constexpr std::uint8_t kFileSeparator = 0x1E;

bool StartsWith(std::string_view text, std::string_view start) {
  return text.substr(0, start.size()) == start;
}

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// "List index out of bounds (i)" for a field a row lacks, 0 to 4.
bool IsIndexMessage(std::string_view message) {
  constexpr std::string_view kStart = "List index out of bounds (";
  return StartsWith(message, kStart) && message.size() == kStart.size() + 2 &&
         message[kStart.size()] >= '0' && message[kStart.size()] <= '4' && message.back() == ')';
}

bool IsConversionMessage(std::string_view message) {
  return StartsWith(message, "'") && (EndsWith(message, "' is not a valid integer value") ||
                                      EndsWith(message, "' is not a valid floating point value"));
}

// The builder and the reader of "image show" are written apart; each must accept what the other
// describes, and the counts must agree with the reader of program files.
void CheckImage(std::span<const std::uint8_t> image, std::uint16_t pageSize,
                const std::vector<std::string>& paths) {
  if (pageSize == 0) Fail("an image was built with page size 0");
  if (image.size() % pageSize != 0) Fail("image length is no whole number of pages");
  if (image.size() > kMaxImageBytes) Fail("image longer than the instrument's memory");
  if (image.size() / pageSize > kMaxImagePages) Fail("more pages than a page command can carry");
  ImageContents contents;
  try {
    contents = ReadMemoryImage(image);
  } catch (const EInvalidImage& error) {
    Fail("the built image is refused: " + error.Message());
  }
  if (contents.pageSize != pageSize || contents.fileCount != paths.size() ||
      contents.blocks.size() != paths.size())
    Fail("header does not match the build");
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const RowCounts counts = CountProgramRows(paths[i]);
    if (CountAbmnRows(paths[i]) != counts.abmn || CountXyzRows(paths[i]) != counts.xyz)
      Fail("the row counters disagree");
    const ImageBlock& block = contents.blocks[i];
    if (block.abmnCount != static_cast<std::uint64_t>(counts.abmn) ||
        block.xyzCount != static_cast<std::uint64_t>(counts.xyz))
      Fail("a block's record counts differ from the file's rows");
    if (NameFieldText(block.nameField) != rtl::ShortFileName(paths[i]))
      Fail("a block's name field is not the file's short name");
  }
}

// The builder stopped at `error`: the check of its file reports the same message at that line.
void CheckLocatedError(const rtl::Exception& error, const std::vector<std::string>& paths) {
  const rtl::ErrorLocation& where = error.Location();
  if (where.line <= 0 || std::find(paths.begin(), paths.end(), where.file) == paths.end())
    Fail("a reader error without its file and line: " + error.Message());
  const FileCheck check = CheckProgramFile(where.file);
  const bool found =
      std::any_of(check.findings.begin(), check.findings.end(), [&](const Finding& f) {
        // Rows split by a spreadsheet's separator are told as such, not in the reader's words.
        return IsReaderError(f) && f.line == where.line &&
               (f.code == "separator" || (f.message == error.Message() && f.field == where.field));
      });
  if (!found) Fail("the check misses the builder's error: " + error.Message());
}

// A build that succeeded: the check finds no error the reader would stop at, and counts the
// rows alike.
void CheckCleanFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    const FileCheck check = CheckProgramFile(path);
    if (std::any_of(check.findings.begin(), check.findings.end(), IsReaderError))
      Fail("the check finds a reader error in a file that builds");
    if (!(check.rows == CountProgramRows(path))) Fail("the check counts other rows");
  }
}

}  // namespace
}  // namespace vemrak::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vemrak;
  using namespace vemrak::fuzz;
  if (size < kPrefixBytes) return 0;
  const auto pageSize = static_cast<std::uint16_t>(data[0] | data[1] << 8);
  const bool twoFiles = (data[2] & 1) != 0;
  std::span<const std::uint8_t> first(data + kPrefixBytes, size - kPrefixBytes);
  std::span<const std::uint8_t> second;
  if (twoFiles) {
    const auto separator = std::find(first.begin(), first.end(), kFileSeparator);
    const auto firstLength = static_cast<std::size_t>(separator - first.begin());
    second = first.subspan(std::min(firstLength + 1, first.size()));
    first = first.first(firstLength);
  }
  std::vector<std::string> paths{WorkFolder() + "/A.SWI"};
  WriteWholeFile(paths[0], first);
  if (twoFiles) {
    paths.push_back(WorkFolder() + "/B.SWI");
    WriteWholeFile(paths[1], second);
  }

  rtl::TMemoryStream stream;
  try {
    BuildMemoryImage([pageSize] { return pageSize; }, stream, paths);
  } catch (const rtl::EDivByZero&) {
    if (pageSize != 0) Fail("division by zero with page size " + std::to_string(pageSize));
    return 0;
  } catch (const rtl::EStringListError& error) {
    if (!IsIndexMessage(error.Message())) Fail("index message: " + error.Message());
    CheckLocatedError(error, paths);
    return 0;
  } catch (const rtl::EConvertError& error) {
    if (!IsConversionMessage(error.Message())) Fail("conversion message: " + error.Message());
    CheckLocatedError(error, paths);
    return 0;
  } catch (const rtl::EImageLimit&) {
    return 0;
  } catch (const std::exception& error) {
    Fail(std::string("unexpected error: ") + error.what());
  }
  if (stream.Position() != 0) Fail("the stream is not at its start");
  CheckImage(stream.Bytes(), pageSize, paths);
  CheckCleanFiles(paths);
  return 0;
}
