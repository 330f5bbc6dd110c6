// A run of an instrument set takes its handover only with the token it was started with: any
// other text on the descriptor, or another token, makes it no run of a set.
#include "cli/device/instrument_child.h"

#include <gtest/gtest.h>

namespace vemrak::cli {
namespace {

constexpr char kToken[] = "5f0c2a91d4e3b8766a1f";

// A report named with a newline cannot shift the fields.
TEST(InstrumentChild, HandoverWithItsTokenIsTaken) {
  const auto child = ParseHandover(
      kToken,
      HandoverText(kToken, {"usb:1-2", "/tmp/r/0.json", "/tmp/set\n-1962042A.json", 4321, -1}));
  ASSERT_TRUE(child);
  EXPECT_EQ(child->device, "usb:1-2");
  EXPECT_EQ(child->report, "/tmp/r/0.json");
  EXPECT_EQ(child->besideReport, "/tmp/set\n-1962042A.json");
  EXPECT_EQ(child->parent, 4321);
}

struct Refused {
  const char* what;
  std::string token;
  std::string text;
};

class RefusedHandover : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedHandover, MakesNoRun) {
  EXPECT_FALSE(ParseHandover(GetParam().token, GetParam().text));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RefusedHandover,
    ::testing::Values(
        Refused{"another token", "0000", HandoverText(kToken, {"usb:1-2", "", "", 1, -1})},
        Refused{"no token in the environment", "", HandoverText("", {"usb:1-2", "", "", 1, -1})},
        Refused{"nothing on the descriptor", kToken, ""},
        Refused{"another program's text", kToken, std::string(kToken) + "\nusb:1-2\n\n"},
        Refused{"lines instead of fields", kToken,
                "vemrak2 run\n" + std::string(kToken) + "\nusb:1-2\n\n\n1\n"},
        Refused{"no device", kToken, HandoverText(kToken, {"", "", "", 1, -1})},
        Refused{"cut short", kToken,
                HandoverText(kToken, {"usb:1-2", "", "", 1, -1}).substr(0, 30)}),
    [](const auto& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace vemrak::cli
