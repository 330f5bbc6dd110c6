/*
 * Tests 8.3 short names. IsShortName judges whether a name already fits, and MakeShortNameBasis
 * with GeneratedShortName forms a '~'-numbered name from a long one. ShortFileName does this for
 * real files, numbering names that collide within one folder. The folder tests create files
 * through TempFolder and compare results exactly.
 */
#include "platform/rtl/short_name.h"

#include <gtest/gtest.h>

#include "platform/rtl/temp_folder.h"

namespace rtl {
namespace {

struct ValidityCase {
  const char* name;
  bool isShort;
};

void PrintTo(const ValidityCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.name));
}

class ShortNameValidity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(ShortNameValidity, FollowsTheEightThreeRule) {
  EXPECT_EQ(IsShortName(GetParam().name), GetParam().isShort);
}

// A name fits with up to eight stem and three extension characters, in either case, with the
// listed punctuation allowed. A space, '+', bytes above 127, a second dot, an empty stem or
// extension, or empty text all fail.
INSTANTIATE_TEST_SUITE_P(
    Names, ShortNameValidity,
    ::testing::Values(ValidityCase{"SURVEY01.SWI", true}, ValidityCase{"survey01.swi", true},
                      ValidityCase{"A", true}, ValidityCase{"12345678.123", true},
                      ValidityCase{"#$%&'()-.@^_", true}, ValidityCase{"`{}~!.X", true},
                      ValidityCase{"123456789.swi", false}, ValidityCase{"a.swif", false},
                      ValidityCase{"a.b.c", false}, ValidityCase{"a.", false},
                      ValidityCase{".swi", false}, ValidityCase{"a b.swi", false},
                      ValidityCase{"a+b.swi", false}, ValidityCase{"\xC3\xA9.swi", false},
                      ValidityCase{"", false}));

struct GeneratedCase {
  const char* name;
  int ordinal;
  const char* shortName;
};

void PrintTo(const GeneratedCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.name)) << " ~" << c.ordinal;
}

class GeneratedName : public ::testing::TestWithParam<GeneratedCase> {};

TEST_P(GeneratedName, IsFormedFromStemExtensionAndOrdinal) {
  EXPECT_EQ(GeneratedShortName(MakeShortNameBasis(GetParam().name), GetParam().ordinal),
            GetParam().shortName);
}

// Spaces and stem dots are dropped, other disallowed bytes become '_', and letters are
// upper-cased. The extension follows the last dot and is cut to three characters. The stem shrinks
// to leave room for '~' and the ordinal within eight characters: 'PROFIL~1' keeps six stem bytes,
// 'PROFI~10' five.
INSTANTIATE_TEST_SUITE_P(Names, GeneratedName,
                         ::testing::Values(GeneratedCase{"Profile line 12.swi", 1, "PROFIL~1.SWI"},
                                           GeneratedCase{"Profile line 12.swi", 10, "PROFI~10.SWI"},
                                           GeneratedCase{"a b.txt", 1, "AB~1.TXT"},
                                           GeneratedCase{"survey.data", 1, "SURVEY~1.DAT"},
                                           GeneratedCase{"x.y.z", 1, "XY~1.Z"},
                                           GeneratedCase{"long name", 2, "LONGNA~2"},
                                           GeneratedCase{"ab+c.swi", 1, "AB_C~1.SWI"},
                                           GeneratedCase{"\xC3\xA9t\xC3\xA9.swi", 1, "__T__~1.SWI"},
                                           GeneratedCase{".swi", 1, "~1.SWI"},
                                           GeneratedCase{"abc.", 1, "ABC~1"},
                                           GeneratedCase{"ab.c d", 1, "AB~1.CD"}));

// Both names reduce to PROFIL with SWI, so the one earlier in byte order ('P' before 'p') takes
// ~1.
TEST(ShortFileName, NumbersAlikeNamesOfAFolderInByteOrder) {
  const vemrak::testing::TempFolder folder;
  const std::string first = folder.Write("Profile line 12.swi", "");
  const std::string second = folder.Write("profile line 13.swi", "");
  EXPECT_EQ(ShortFileName(first), "PROFIL~1.SWI");
  EXPECT_EQ(ShortFileName(second), "PROFIL~2.SWI");
}

// Only generated names that agree in six stem bytes and the extension share the ordinals; valid
// short names stand apart.
TEST(ShortFileName, CountsOnlyCollidingGeneratedNames) {
  const vemrak::testing::TempFolder folder;
  const std::string line12 = folder.Write("Profile line 12.swi", "");
  const std::string profiles = folder.Write("Profiles 2.swi", "");
  const std::string line13 = folder.Write("profile line 13.swi", "");
  const std::string otherExtension = folder.Write("profile line 14.dat", "");
  const std::string otherStem = folder.Write("Profit line.swi", "");
  const std::string valid = folder.Write("Profil-x.swi", "");
  // PROFILE.SWI is already a valid short name, so it takes no ordinal and does not shift the
  // numbering.
  folder.Write("PROFILE.SWI", "");
  EXPECT_EQ(ShortFileName(line12), "PROFIL~1.SWI");
  EXPECT_EQ(ShortFileName(profiles), "PROFIL~2.SWI");
  EXPECT_EQ(ShortFileName(line13), "PROFIL~3.SWI");
  EXPECT_EQ(ShortFileName(otherExtension), "PROFIL~1.DAT");
  EXPECT_EQ(ShortFileName(otherStem), "PROFIT~1.SWI");
  // A name that already fits the 8.3 rule comes back unchanged, case included.
  EXPECT_EQ(ShortFileName(valid), "Profil-x.swi");
}

TEST(ShortFileName, IsEmptyWithoutAFile) {
  const vemrak::testing::TempFolder folder;
  EXPECT_EQ(ShortFileName(folder.Path("missing.swi")), "");
  // A missing file and a path ending in a separator both give an empty string rather than an
  // error.
  EXPECT_EQ(ShortFileName(folder.Root().string() + "/"), "");
}

}  // namespace
}  // namespace rtl
