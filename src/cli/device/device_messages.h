// The sentences that tell the user why no loader could be reached, and what to do about it.
#pragma once

#include <cstdint>
#include <string>

#include "core/link/loader_commands.h"
#include "platform/ftd2xx.h"

namespace vemrak::cli {

// What the installed driver said about its last failed call; empty when it said nothing.
std::string DriverText();

// Why a device could not be opened: the driver's own sentence when it has one, otherwise the
// usual cause of `status` with its remedy.
std::string OpenProblem(FT_STATUS status, const std::string& driverText);

std::string ListFailureText(FT_STATUS status, const std::string& driverText);
std::string NoDeviceText();
std::string NoSuchDeviceText(int index, std::uint32_t attached);
// `problem` as OpenProblem gives it.
std::string OpenFailureText(int index, const std::string& problem);
// Every one of `attached` devices opened, and none answered the greeting.
std::string NoLoaderText(std::uint32_t attached);
// No loader answered, and device `index` could not even be opened.
std::string NoLoaderWithOpenFailureText(std::uint32_t attached, int index,
                                        const std::string& problem);
// A device named with --device that opened but did not answer the greeting.
std::string NotALoaderText(int index);
// A device that answered the greeting, but not as a loader does: the bytes it sent.
std::string WrongGreetingText(int index, const GreetingReply& reply);
// A loader that answered a moment ago and no longer greets.
std::string LoaderStoppedText(int index);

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
// An erase or reset (`operation`) not sent, because the session opening got no reply.
std::string NotSentText(const std::string& operation, int index, const MissingReply& missing);
// An erase or reset whose bytes the driver did not take.
std::string SendFailedText(const std::string& operation, int index);
// A loader that answered the greeting and then not one of its identity requests.
std::string UnusableLoaderText(int index, const MissingReply& missing);

}  // namespace vemrak::cli
