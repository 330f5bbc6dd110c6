/*
 * Checks ResembledHeader against a table of comment lines: it names the header constant a line
 * seems meant to be, and gives nullopt both for the exact headers and for lines that are no near
 * miss.
 */
#include "core/image/header_likeness.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/image/section_scan.h"

namespace vemrak {
namespace {

struct LikenessCase {
  std::string line;
  std::optional<std::string_view> header;
};

// Prints only the line, so gtest names each case by its text.
void PrintTo(const LikenessCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class Likeness : public ::testing::TestWithParam<LikenessCase> {};

TEST_P(Likeness, NamesTheHeaderALineWasMeantToBe) {
  EXPECT_EQ(ResembledHeader(GetParam().line), GetParam().header);
}

// Extra or missing spacing, lower case, tabs, a trailing unit or one missing letter still resemble
// a header; a lone letter, ordinary words, an empty line or a line without '#' do not.
INSTANTIATE_TEST_SUITE_P(
    Lines, Likeness,
    ::testing::Values(
        LikenessCase{"# A B M N", std::nullopt}, LikenessCase{"# X Y Z", std::nullopt},
        LikenessCase{"# A B M N ", kAbmnHeader}, LikenessCase{"# a b m n", kAbmnHeader},
        LikenessCase{"#  X  Y  Z", kXyzHeader}, LikenessCase{" # X Y Z", kXyzHeader},
        LikenessCase{"#\tX\tY\tZ", kXyzHeader}, LikenessCase{"#ABMN", kAbmnHeader},
        LikenessCase{"# X Y Z (m)", kXyzHeader}, LikenessCase{"# A B M", kAbmnHeader},
        LikenessCase{"# X Z", kXyzHeader}, LikenessCase{"#", std::nullopt},
        LikenessCase{"# X", std::nullopt},
        LikenessCase{"# second spread, inner potential pair", std::nullopt},
        LikenessCase{"# Xylophone", std::nullopt}, LikenessCase{"# About the survey", std::nullopt},
        LikenessCase{"X Y Z", std::nullopt}, LikenessCase{"", std::nullopt}));

}  // namespace
}  // namespace vemrak
