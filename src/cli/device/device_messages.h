// The sentences that tell the user why no loader could be reached, and what to do about it.
#pragma once

#include <cstdint>
#include <string>

#include "core/link/loader_commands.h"
#include "core/programming/load_text.h"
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

// An erase or reset (`operation`) not sent, because the session opening got no reply.
std::string NotSentText(const std::string& operation, int index, const MissingReply& missing);
// An erase or reset whose bytes the driver did not take.
std::string SendFailedText(const std::string& operation, int index);
// A loader that answered the greeting and then not one of its identity requests.
std::string UnusableLoaderText(int index, const MissingReply& missing);

// The erase command that reaches `device` ("serial:1962042B"), or the first loader when empty.
std::string EraseCommand(const std::string& device);

}  // namespace vemrak::cli
