/*
 * Checks the sentences the command line gives for device trouble. OpenProblem returns the driver's
 * own text when there is one, and otherwise advice chosen by the FT_STATUS code. NoSuchDeviceText
 * says how many devices are attached and how they are numbered. NoAnswerText tells a reply that
 * never came from one that was cut short, giving the byte counts.
 */
#include "cli/device/device_messages.h"

#include <ostream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;

TEST(OpenProblem, TheDriversOwnSentenceComesFirst) {
  // With driver text present, the result is exactly that text with nothing added.
  EXPECT_EQ(OpenProblem(FT_ACCESS_DENIED, "No permission to open the FTDI device on bus 1."),
            "No permission to open the FTDI device on bus 1.");
}

struct StatusAdvice {
  FT_STATUS status;
  std::vector<std::string> says;
};

// Lets a failing parameter be named in the test output by its status code.
void PrintTo(const StatusAdvice& advice, std::ostream* out) {
  *out << "status " << advice.status;
}

class OpenProblemWithoutDriverText : public ::testing::TestWithParam<StatusAdvice> {};

TEST_P(OpenProblemWithoutDriverText, GivesTheUsualCauseAndWhatToDo) {
  // Empty driver text makes OpenProblem fall back to its advice for the status, and every listed
  // piece must appear in that advice.
  const std::string problem = OpenProblem(GetParam().status, "");
  for (const std::string& part : GetParam().says)
    EXPECT_THAT(problem, HasSubstr(part));
}

// Even FT_OK gets advice, and FT_IO_ERROR, which has no particular advice here, is cited by its
// number.
INSTANTIATE_TEST_SUITE_P(
    Statuses, OpenProblemWithoutDriverText,
    ::testing::Values(StatusAdvice{FT_ACCESS_DENIED, {"no permission", "udev rule", "root"}},
                      StatusAdvice{FT_DEVICE_BUSY, {"ftdi_sio", "rmmod"}},
                      StatusAdvice{FT_DEVICE_NOT_FOUND, {"no longer attached", "cable"}},
                      StatusAdvice{FT_OK, {"port settings"}},
                      StatusAdvice{FT_IO_ERROR, {"status 4", "plug it in again"}}));

TEST(NoSuchDeviceText, CountsTheDevicesAttached) {
  // Indices count from 0, so device 1 is out of range when only 1 device is attached. That
  // sentence uses the singular, while the case of 3 attached uses the plural.
  EXPECT_EQ(NoSuchDeviceText(1, 1),
            "There is no FTDI device 1: 1 is attached, numbered from 0 ('vemrak2 devices' lists "
            "it).");
  EXPECT_THAT(NoSuchDeviceText(4, 3), AllOf(HasSubstr("3 are attached"), HasSubstr("them")));
}

// A reply that did not come at all, and one that came in part, are told apart.
TEST(NoAnswerText, SaysHowMuchOfTheReplyCame) {
  struct Case {
    MissingReply missing;
    std::string text;
  };
  // MissingReply gives the request, the bytes expected, the bytes that arrived and the page. When
  // 0 bytes arrived the text reads as no answer, 255 of 256 reads as a partial answer, and a count
  // of 1 takes the singular "byte".
  const Case cases[] = {
      {{LoaderRequest::kGetPageSize, 2, 0, 0},
       "did not answer the page-size request (0 of 2 bytes arrived)"},
      {{LoaderRequest::kReadPages, 256, 255, 0},
       "answered only 255 of the 256 bytes of page 0 read from the memory"},
      {{LoaderRequest::kWritePages, 1, 0, 3},
       "did not answer the acknowledgement of page 3 (0 of 1 byte arrived)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NoAnswerText(c.missing), c.text);
}

}  // namespace
}  // namespace vemrak::cli
