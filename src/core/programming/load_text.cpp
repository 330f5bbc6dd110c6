/*
 * Builds the English texts reported after a load. The success text gives counts of files, bytes
 * and pages. A failure text is chosen by what the outcome records, checked in this order: a
 * page-size change, a missing reply, a refused page with or without a read-back difference, and a
 * difference alone. Helpers join counts with Plural, offsets in decimal and hexadecimal, and a
 * missing reply's request name and byte counts.
 */
#include "core/programming/load_text.h"

#include <cstdio>

#include "core/image/image_reader.h"

namespace vemrak {
namespace {

const char kSilentLoaderAdvice[] =
    "check the cable, the instrument's power and that it is in loader mode, then try again.";

// The page number is only used for the write and read requests; a request value outside the switch
// falls back to "a request".
std::string RequestName(const MissingReply& missing) {
  const std::string page = std::to_string(missing.page);
  switch (missing.request) {
    case LoaderRequest::kOpenSession:
      return "the session opening";
    case LoaderRequest::kCloseSession:
      return "the end of the session";
    case LoaderRequest::kGetVersion:
      return "the version request";
    case LoaderRequest::kGetSerialNumber:
      return "the serial-number request";
    case LoaderRequest::kReadScreen:
      return "the screen request";
    case LoaderRequest::kGetPageSize:
      return "the page-size request";
    case LoaderRequest::kWritePages:
      return "the acknowledgement of page " + page;
    case LoaderRequest::kReadPages:
      return "page " + page + " read from the memory";
  }
  return "a request";
}

std::string PageSizeRequestName(LoaderRequest request) {
  switch (request) {
    case LoaderRequest::kWritePages:
      return "the write's page-size request";
    case LoaderRequest::kReadPages:
      return "the read's page-size request";
    default:
      return "a second page-size request";
  }
}

// Zero-pads to at least `digits` hexadecimal digits: Hex(4096, 1) gives "0x1000" and Hex(10, 4)
// gives "0x000A", so Offset(4096) reads "offset 4096 (0x1000)".
std::string Hex(std::size_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*zX", digits, value);
  return text;
}

std::string Offset(std::size_t offset) {
  return "offset " + std::to_string(offset) + " (" + Hex(offset, 1) + ")";
}

// "1 of 9 pages was written", "3 of 9 pages were written".
std::string PartOfPagesText(std::size_t done, std::size_t count) {
  // The verb follows `done` and the noun follows `count`.
  return std::to_string(done) + " of " + Plural(count, "page") + (done == 1 ? " was" : " were") +
         " written";
}

std::string RefusedPageText(const LoadOutcome& outcome) {
  // The acknowledged count is also the zero-based number of the refused page. With 3 of 9 pages of
  // 256 bytes acknowledged, page 3 was refused at offset 768 (0x300).
  const std::size_t page = outcome.pagesAcknowledged;
  return "the loader did not accept page " + std::to_string(page) + " at " +
         Offset(page * outcome.pageSize) + ", so only " + PartOfPagesText(page, outcome.pageCount);
}

std::string DifferenceText(const LoadOutcome& outcome, const BytePlace& place) {
  return "the read-back differs from the image " + DifferenceDetail(outcome.difference, place);
}

// How many pages the loader accepted: "all 2 pages were written", "0 of 2 pages were written".
std::string WrittenText(const LoadOutcome& outcome) {
  if (outcome.pagesAcknowledged == outcome.pageCount)
    return (outcome.pageCount == 1 ? "the 1 page was"
                                   : "all " + Plural(outcome.pageCount, "page") + " were") +
           std::string(" written");
  return PartOfPagesText(outcome.pagesAcknowledged, outcome.pageCount) +
         " (the loader did not accept page " + std::to_string(outcome.pagesAcknowledged) + ")";
}

// A load ended before a transfer whose own page-size request answered another size.
std::string PageSizeChangedText(const LoadOutcome& outcome, const PageSizeChange& change) {
  // A change asked by the read means the write had run, so its count is reported; a change asked
  // by anything else comes before any page was written.
  const std::string done = change.askedBy == LoaderRequest::kReadPages
                               ? WrittenText(outcome) + ", but nothing was read back"
                               : "nothing was written";
  return "Load failed, " + done + ": " + PageSizeChangeText(change) +
         ", and no page moves at another size; " + PageSizeChangeAdvice();
}

// Pages of the new image over what was there before: neither the old programs nor the new.
std::string PartlyWrittenText(const std::string& eraseWith) {
  return " The instrument now holds a partly written image: load again, or erase it with " +
         eraseWith + ".";
}

// A load that stopped because a reply of the loader did not arrive.
std::string StoppedLoadText(const LoadOutcome& outcome, const MissingReply& missing, int index,
                            const BytePlace& place, const std::string& eraseWith) {
  std::string done;
  switch (outcome.phase) {
    case LoadPhase::kBuild:
      done = "nothing was written";
      break;
    case LoadPhase::kWrite:
      done = PartOfPagesText(outcome.pagesAcknowledged, outcome.pageCount);
      break;
    case LoadPhase::kReadBack:
      // Counts the pages that came back in full before the reply went missing.
      done = WrittenText(outcome) + ", and " + std::to_string(outcome.pagesReadBack) +
             " came back in full";
      if (outcome.difference.differs) done += ", and " + DifferenceText(outcome, place);
      break;
  }
  std::string text = "Load failed, " + done + ": the loader on FTDI device " +
                     std::to_string(index) + " " + NoAnswerText(missing) + "; " +
                     SilentLoaderAdvice();
  // The partly-written note appears only when some but not all pages were acknowledged. With none
  // acknowledged the memory is unchanged; with all acknowledged the image is complete.
  if (outcome.pagesAcknowledged > 0 && outcome.pagesAcknowledged < outcome.pageCount)
    text += PartlyWrittenText(eraseWith);
  return text;
}

}  // namespace

// Adds "s" for every count but 1, so 0 gives "0 pages".
std::string Plural(std::size_t count, const char* word) {
  return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

std::string DifferenceDetail(const ImageDifference& difference, const BytePlace& place) {
  // The expected and read bytes are both formatted by StoredByteText for `place.electrode`; the
  // verb agrees with the byte count.
  return "first at " + Offset(difference.firstOffset) + ", in " + place.text + ": expected " +
         StoredByteText(difference.expected, place.electrode) + ", read " +
         StoredByteText(difference.actual, place.electrode) + "; " +
         Plural(difference.bytes, "byte") + " in " + Plural(difference.pages, "page") +
         (difference.bytes == 1 ? " differs" : " differ");
}

std::string DatesOnlyText(std::span<const std::uint8_t> image, std::span<const std::uint8_t> read,
                          const std::vector<std::string>& names) {
  const ImageContents files = ReadMemoryImage(image);
  // `read` must hold at least image.size() bytes, since first() takes that many.
  const ImageContents held = ReadMemoryImage(read.first(image.size()));
  std::string first;
  std::size_t others = 0;
  // Blocks are paired by index up to the shorter list. The first pair with differing dates is
  // described, and later ones are only counted. A name is added only when `names` has one at that
  // index.
  for (std::size_t i = 0; i < files.blocks.size() && i < held.blocks.size(); ++i) {
    const ImageBlock& file = files.blocks[i];
    const ImageBlock& instrument = held.blocks[i];
    if (file.wholeDays == instrument.wholeDays && file.fraction == instrument.fraction) continue;
    if (first.empty())
      first = "file " + std::to_string(i + 1) + (i < names.size() ? " (" + names[i] + ")" : "") +
              ": instrument " + FormatFileDate(instrument.wholeDays, instrument.fraction) +
              ", file " + FormatFileDate(file.wholeDays, file.fraction);
    else
      ++others;
  }
  if (others > 0) first += "; and " + Plural(others, "more file") + " whose dates differ";
  return "only their stored dates differ (" + first + ")";
}

std::string LoadSuccessText(const LoadOutcome& outcome, std::size_t fileCount) {
  return "Loaded " + Plural(fileCount, "file") + ": " + Plural(outcome.imageSize, "byte") + " in " +
         Plural(outcome.pageCount, "page") + " of " + std::to_string(outcome.pageSize) +
         " bytes, written and verified.";
}

std::string LoadFailureText(const LoadOutcome& outcome, int index, const BytePlace& differencePlace,
                            const std::string& eraseWith) {
  // Order matters: a page-size change or a missing reply explains the whole load. Only when
  // neither is recorded do the acknowledged pages and the read-back decide the text.
  if (outcome.pageSizeChange) return PageSizeChangedText(outcome, *outcome.pageSizeChange);
  if (outcome.missingReply)
    return StoppedLoadText(outcome, *outcome.missingReply, index, differencePlace, eraseWith);
  const bool stoppedEarly = outcome.pagesAcknowledged < outcome.pageCount;
  // Computed before the branches so both refused-page texts can append it; empty when no page was
  // acknowledged.
  const std::string partly = outcome.pagesAcknowledged > 0 ? PartlyWrittenText(eraseWith) : "";
  if (stoppedEarly && outcome.difference.differs)
    return "Load failed: " + RefusedPageText(outcome) + "; " +
           DifferenceText(outcome, differencePlace) +
           ". Check the instrument and the cable, then load again." + partly;
  // The read-back found the whole image: the memory held these programs before.
  if (stoppedEarly && outcome.pagesReadBack == outcome.pageCount)
    return "Load failed: " + RefusedPageText(outcome) +
           "; the memory read back equals the image all the same, as it held these programs "
           "before. Check the instrument and the cable, then load again.";
  // The refused page had no read-back difference, and not every page came back in full.
  if (stoppedEarly)
    return "Load failed: " + RefusedPageText(outcome) +
           ". Check the instrument and the cable, then load again." + partly;
  // Reached with all pages acknowledged, so what remains to report is the read-back difference.
  return "Load failed: " + DifferenceText(outcome, differencePlace) + ". Erase the memory with " +
         eraseWith + " and load again.";
}

std::string PageSizeChangeText(const PageSizeChange& change) {
  return "the loader answered " + std::to_string(change.answered) + " bytes to " +
         PageSizeRequestName(change.askedBy) + ", but the pages were counted with " +
         std::to_string(change.counted) + " bytes";
}

std::string PageSizeChangeAdvice() {
  return "reset it with 'vemrak2 reset' or switch it off and on, then try again.";
}

std::string ArrivedText(const MissingReply& missing) {
  // "byte" is singular only when exactly 1 was expected.
  return std::to_string(missing.received) + " of " + std::to_string(missing.expected) +
         (missing.expected == 1 ? " byte" : " bytes") + " arrived";
}

std::string UnansweredText(const MissingReply& missing) {
  return RequestName(missing) + " (" + ArrivedText(missing) + ")";
}

std::string NoAnswerText(const MissingReply& missing) {
  // With nothing received: "did not answer the version request (0 of 2 bytes arrived)". With part
  // received: "answered only 1 of the 2 bytes of the version request".
  if (missing.received == 0) return "did not answer " + UnansweredText(missing);
  return "answered only " + std::to_string(missing.received) + " of the " +
         std::to_string(missing.expected) + (missing.expected == 1 ? " byte" : " bytes") + " of " +
         RequestName(missing);
}

std::string SilentLoaderAdvice() {
  return kSilentLoaderAdvice;
}

}  // namespace vemrak
