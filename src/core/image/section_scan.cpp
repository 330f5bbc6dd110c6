/*
 * Splits a text into sections that open at an exact header line and close at a line whose field 0
 * is "#", and hands each row of the chosen sections to a callback. SectionTracker keeps the one
 * open section between calls to Take. WalkSections feeds it lines from a LineSource, numbers them
 * from 1 and stamps that number on reader errors; WalkFileSections also adds the file path.
 * SectionScan and SectionScanFile split each row into fields, reusing one FieldList for every row.
 */
#include "core/image/section_scan.h"

#include "platform/rtl/errors.h"
#include "platform/rtl/text_lines.h"

namespace vemrak {

// Only field 0 is looked at, so the line is not split.
bool EndsSection(std::string_view line) {
  // Reads line[0] unchecked, so the line must not be empty; Take tests for empty first. "#" alone
  // or "#" then a separator qualifies, so "#X" ends nothing.
  return line[0] == '#' && (line.size() == 1 || kFieldSeparators.Contains(line[1]));
}

namespace {

std::optional<std::size_t> HeaderIndex(std::string_view line,
                                       std::span<const std::string_view> headers) {
  // A linear search; with duplicate headers the first index wins.
  for (std::size_t i = 0; i < headers.size(); ++i)
    if (line == headers[i]) return i;
  return std::nullopt;
}

}  // namespace

LineRole SectionTracker::Take(std::string_view line) {
  // Headers are tested first, so a header opens its section even while another is open, replacing
  // it with no kEnd.
  if (const std::optional<std::size_t> opened = HeaderIndex(line, headers_)) {
    open_ = opened;
    return LineRole::kHeader;
  }
  if (!open_) return LineRole::kOutside;
  // Must come before EndsSection, which reads line[0].
  if (line.empty()) return LineRole::kEmptyRow;
  if (EndsSection(line)) {
    open_.reset();
    return LineRole::kEnd;
  }
  return LineRole::kRow;
}

void WalkSections(const LineSource& lines, std::span<const std::string_view> headers,
                  const RowVisit& visit) {
  SectionTracker tracker(headers);
  std::int64_t number = 0;
  std::string_view line;
  while (lines(line)) {
    ++number;
    try {
      const LineRole role = tracker.Take(line);
      // Raised here so that the catch below stamps it with the line number like any other reader
      // error.
      if (role == LineRole::kEmptyRow) throw rtl::EStringListError("List index out of bounds (0)");
      // Take leaves open_ set whenever it returns kRow, so the dereference holds.
      if (role == LineRole::kRow) visit(*tracker.OpenSection(), line);
    } catch (rtl::EStringListError& error) {
      error.LocateLine(number);
      throw;
    } catch (rtl::EConvertError& error) {
      error.LocateLine(number);
      throw;
    }
  }
}

void SectionScan(const LineSource& lines, std::string_view header, const RowStep& step) {
  FieldList fields;
  // A one-element header list, so the header index passed to the callback is always 0 and is
  // ignored.
  WalkSections(lines, std::span(&header, 1), [&](std::size_t, std::string_view row) {
    LineSplitter(row, kFieldSeparators, fields);
    step(fields);
  });
}

void WalkFileSections(const std::string& path, std::span<const std::string_view> headers,
                      const RowVisit& visit) {
  // Built outside the try, so a failure to open leaves without the path added below.
  rtl::TextFileReader reader(path);
  try {
    WalkSections([&reader](std::string_view& line) { return reader.Next(line); }, headers, visit);
  } catch (rtl::Exception& error) {
    // Only errors already located to a line get the path; any other rtl::Exception leaves as it
    // came.
    if (error.Location().line > 0) error.LocateFile(path);
    throw;
  }
}

void SectionScanFile(const std::string& path, std::string_view header, const RowStep& step) {
  FieldList fields;
  WalkFileSections(path, std::span(&header, 1), [&](std::size_t, std::string_view row) {
    LineSplitter(row, kFieldSeparators, fields);
    step(fields);
  });
}

}  // namespace vemrak
