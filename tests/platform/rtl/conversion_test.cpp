/*
 * Tests StrToInt and StrToFloat with tables of accepted texts and their values, and of refused
 * texts. Each refused text must raise EConvertError with a message that quotes it exactly. Integer
 * cases cover signed decimal, hexadecimal after '$', 'x' or '0x', and the 32-bit limits. Float
 * cases cover loose syntax, exact long double rounding, range, and parsing under a locale whose
 * decimal separator is a comma.
 */
#include "platform/rtl/conversion.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"

namespace rtl {
namespace {

struct IntCase {
  const char* text;
  std::int32_t value;
};

// Prints only the text, so a failing case is named by its input.
void PrintTo(const IntCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.text));
}

class StrToIntValid : public ::testing::TestWithParam<IntCase> {};

TEST_P(StrToIntValid, ReadsTheValue) {
  EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(Decimal, StrToIntValid,
                         ::testing::Values(IntCase{"0", 0}, IntCase{"42", 42}, IntCase{"+7", 7},
                                           IntCase{"-7", -7}, IntCase{"007", 7},
                                           IntCase{"2147483647", 2147483647},
                                           IntCase{"-2147483648", -2147483647 - 1}));
// Hexadecimal reads all 32 bits as a pattern, so '$FFFFFFFF' is -1 and '$80000000' is the lowest
// value. Leading zeros do not count toward the eight digits, as '$000000010' shows.
INSTANTIATE_TEST_SUITE_P(Hexadecimal, StrToIntValid,
                         ::testing::Values(IntCase{"$10", 16}, IntCase{"x10", 16},
                                           IntCase{"X1f", 31}, IntCase{"0x10", 16},
                                           IntCase{"0XfF", 255}, IntCase{"$FFFFFFFF", -1},
                                           IntCase{"$80000000", -2147483647 - 1},
                                           IntCase{"$000000010", 16}));

class StrToIntInvalid : public ::testing::TestWithParam<const char*> {};

// Reaching FAIL means the text was accepted. Only EConvertError is caught, so any other exception
// still fails the test.
TEST_P(StrToIntInvalid, RefusesWithTheText) {
  const std::string text = GetParam();
  try {
    StrToInt(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'" + text + "' is not a valid integer value");
  }
}

// A sign before a hex prefix is refused. So are whitespace on either side, a trailing letter, an
// exponent and bytes above 127.
INSTANTIATE_TEST_SUITE_P(Syntax, StrToIntInvalid,
                         ::testing::Values("", "+", "-", "-$10", "+$10", "$", "x", "0x", "1.5",
                                           " 1", "1 ", "1\t", "12a", "0x1G", "1e3", "\xC2\xB9"));
// One past either 32-bit limit is out of range, and so is a hex value that needs more than 32
// bits.
INSTANTIATE_TEST_SUITE_P(Range, StrToIntInvalid,
                         ::testing::Values("2147483648", "-2147483649", "99999999999999999999",
                                           "$100000000", "0x1FFFFFFFF"));

struct FloatCase {
  const char* text;
  long double value;
};

void PrintTo(const FloatCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(std::string(c.text));
}

class StrToFloatValid : public ::testing::TestWithParam<FloatCase> {};

// The comparison is exact, so the parsed value must equal the long double that the literal gives,
// not merely come close to it.
TEST_P(StrToFloatValid, ReadsTheCorrectlyRoundedExtendedValue) {
  EXPECT_EQ(StrToFloat(GetParam().text), GetParam().value);
}

// Digits may be missing on either side of the point, even both ('.' reads as 0). An exponent
// marker with no digits after it, signed or not, is ignored, so '1e' and '1e+' both give 1.
INSTANTIATE_TEST_SUITE_P(Syntax, StrToFloatValid,
                         ::testing::Values(FloatCase{".", 0.0L}, FloatCase{"1.", 1.0L},
                                           FloatCase{"-.5", -0.5L}, FloatCase{"1e3", 1000.0L},
                                           FloatCase{"1E3", 1000.0L}, FloatCase{"1e", 1.0L},
                                           FloatCase{"1e+", 1.0L}, FloatCase{"+3", 3.0L},
                                           FloatCase{"2.5e-1", 0.25L}, FloatCase{".e5", 0.0L},
                                           FloatCase{"-0.25", -0.25L},
                                           FloatCase{"000123.4500", 123.45L}));
// Values that take each way of forming the number: few digits with a small exponent, and many
// digits or a large exponent.
INSTANTIATE_TEST_SUITE_P(
    Rounding, StrToFloatValid,
    ::testing::Values(FloatCase{"0.1", 0.1L}, FloatCase{"3.14159", 3.14159L},
                      FloatCase{"9999999999999999999", 9999999999999999999.0L},
                      FloatCase{"1.2345678901234567890123456789", 1.2345678901234567890123456789L},
                      FloatCase{"123456789012345678901234567890",
                                1.2345678901234567890123456789e29L},
                      FloatCase{"0.000000000000000000000000000001", 1e-30L},
                      FloatCase{"1e4000", 1e4000L}, FloatCase{"-2.5e-300", -2.5e-300L},
                      FloatCase{"1e-6000", 0.0L}));

class StrToFloatInvalid : public ::testing::TestWithParam<const char*> {};

TEST_P(StrToFloatInvalid, RefusesWithTheText) {
  const std::string text = GetParam();
  try {
    StrToFloat(text);
    FAIL() << "accepted '" << text << "'";
  } catch (const EConvertError& error) {
    EXPECT_EQ(error.Message(), "'" + text + "' is not a valid floating point value");
  }
}

// A comma, a second point or sign, a point or letter in the exponent, inf, nan, hex forms and
// surrounding whitespace are all refused.
INSTANTIATE_TEST_SUITE_P(Syntax, StrToFloatInvalid,
                         ::testing::Values("", "+", "-", "1,5", "e3", "1.2.3", "1e3.5", "1e3x",
                                           "--1", "inf", "nan", "0x10", "$1", " 1", "1 ", "1\t",
                                           "1e+-3"));
// '1e5000' is refused as too large, while '1e-6000' above reads as zero, so underflow is not an
// error. An exponent too long for any integer is refused as well.
INSTANTIATE_TEST_SUITE_P(Range, StrToFloatInvalid,
                         ::testing::Values("1e5000", "-1e99999999999999999999"));

// Picks an installed locale whose decimal separator is a comma; none may be installed.
bool UseCommaLocale() {
  // Names are tried in order, and the first one that setlocale accepts with a comma separator
  // stays set for the caller.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE"}) {
    if (std::setlocale(LC_ALL, name) != nullptr && *std::localeconv()->decimal_point == ',')
      return true;
  }
  return false;
}

TEST(StrToFloatLocale, TakesThePointWhateverTheLocaleSays) {
  ASSERT_TRUE(UseCommaLocale())
      << "no locale with a decimal comma is installed (scripts/install-deps.sh makes de_DE.UTF-8)";
  // A short text and a long one are parsed under the comma locale because they take different ways
  // of forming the number.
  const long double shortForm = StrToFloat("1.5");
  const long double longForm = StrToFloat("0.1000000000000000000001");
  bool commaRefused = false;
  try {
    StrToFloat("1,5");
  } catch (const EConvertError&) {
    commaRefused = true;
  }
  // Restores the C locale once all three results are held, so later tests run under it.
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(shortForm, 1.5L);
  EXPECT_EQ(longForm, 0.1000000000000000000001L);
  EXPECT_TRUE(commaRefused);
}

}  // namespace
}  // namespace rtl
