// What a load tells its user once the loader's communication has been reset, the command line
// and the window alike: how far it came, where the read-back differs in the file's terms, and
// what to do; and the sentences on a loader whose reply did not arrive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/image/image_place_text.h"
#include "core/link/loader_commands.h"
#include "core/programming/image_compare.h"
#include "core/programming/memory_programming.h"

namespace vemrak {

// "1 page", "9 pages".
std::string Plural(std::size_t count, const char* word);

// Where and how an image and what the instrument gave back differ, for load and verify alike:
// "first at offset 300 (0x12C), in PLACE: expected 1 (byte 0x18), read 232 (byte 0xE8); 1 byte in
// 1 page differ"; a byte that is no electrode reads as the byte alone.
std::string DifferenceDetail(const ImageDifference& difference, const BytePlace& place);

// "only their stored dates differ (file 1 (north.swi): instrument 2026-12-01 10:00:00, file
// 2026-12-13 07:50:00)", for an instrument that holds `image` but for the dates of its files; a
// count of the other files whose dates differ follows the first. `names` are the image's files in
// order (none for a prebuilt image).
std::string DatesOnlyText(std::span<const std::uint8_t> image, std::span<const std::uint8_t> read,
                          const std::vector<std::string>& names);

// The image that was written and verified.
std::string LoadSuccessText(const LoadOutcome& outcome, std::size_t fileCount);

// One line for a load that failed on device `index`: the reply that did not arrive and how far the
// load came, or the page the loader did not accept when the write stopped early, the first byte
// where the read-back differs (offset, `differencePlace`, expected and read byte, how many bytes
// and pages differ), and what to do next.
// `eraseWith` says how to erase this instrument and no other: the command line's
// "'vemrak2 erase --device serial:1962042B'", the window's "Erase".
std::string LoadFailureText(const LoadOutcome& outcome, int index, const BytePlace& differencePlace,
                            const std::string& eraseWith);

// How much of a reply arrived: "0 of 2 bytes arrived".
std::string ArrivedText(const MissingReply& missing);
// Which request got no reply, or a short one: "the page-size request (0 of 2 bytes arrived)".
std::string UnansweredText(const MissingReply& missing);
// Which request answered which page size, against the one the pages were counted with: "the
// loader answered 251 bytes to the write's page-size request, but the pages were counted with
// 256 bytes".
std::string PageSizeChangeText(const PageSizeChange& change);
// What to do about a loader whose page size changed in the middle of an operation.
std::string PageSizeChangeAdvice();
// What the loader did with a request whose reply did not arrive in full: "did not answer the
// page-size request (0 of 2 bytes arrived)", or, when some of it came, "answered only 255 of the
// 256 bytes of page 0 of the read-back".
std::string NoAnswerText(const MissingReply& missing);
// What to check when the loader stopped answering in the middle of a command.
std::string SilentLoaderAdvice();

}  // namespace vemrak
