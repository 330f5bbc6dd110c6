/*
 * Tests the mapping between electrode numbers and ABMN bytes and its reverse, the conversion of
 * split rows into ABMN and XYZ records (including the exact error messages), and rounding decimal
 * text to single precision.
 */
#include "core/image/row_records.h"

#include <cfloat>
#include <string>
#include <variant>

#include <gtest/gtest.h>

#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

struct ByteCase {
  std::int32_t value;
  std::uint8_t byte;
};

void PrintTo(const ByteCase& c, std::ostream* out) {
  *out << c.value;
}

class AbmnByteRule : public ::testing::TestWithParam<ByteCase> {};

TEST_P(AbmnByteRule, MapsTheValue) {
  EXPECT_EQ(AbmnByte(GetParam().value), GetParam().byte);
}

// Electrodes 1 to 24 map to 25 minus the electrode (1 gives 24, 24 gives 1), while 25 maps to 25.
// Both 0 and -128 give 0x80, 256 gives 0x00, and 300 gives 0x2C, which is 44, the same wrap that
// XYZ point "300" shows. The 32-bit extremes give 0xFF and 0x19.
INSTANTIATE_TEST_SUITE_P(Values, AbmnByteRule,
                         ::testing::Values(ByteCase{0, 0x80}, ByteCase{-128, 0x80}, ByteCase{1, 24},
                                           ByteCase{2, 23}, ByteCase{24, 1}, ByteCase{25, 25},
                                           ByteCase{-1, 26}, ByteCase{-231, 0x00},
                                           ByteCase{255, 0xFF}, ByteCase{256, 0x00},
                                           ByteCase{300, 0x2C}, ByteCase{2147483647, 0xFF},
                                           ByteCase{-2147483647 - 1, 0x19}));

// Every electrode a file may write reads back from its byte, but 128, which shares the remote
// electrode's byte; the byte 0 stands for no electrode a file may write.
TEST(ElectrodeOfByte, ReadsBackEveryElectrodeAFileMayWrite) {
  // Each electrode from 0 to 255 must survive the round trip through its byte, except 128.
  for (std::int32_t electrode = 0; electrode <= 255; ++electrode) {
    if (electrode == 128) continue;
    EXPECT_EQ(ElectrodeOfByte(AbmnByte(electrode)), electrode);
  }
  EXPECT_EQ(ElectrodeOfByte(AbmnByte(128)), 0);
  // No electrode reads back from byte 0x00; nullopt marks that.
  EXPECT_EQ(ElectrodeOfByte(0x00), std::nullopt);
}

// A row's result: the record, or the message of the error that stopped it.
template <typename Record>
using RowResult = std::variant<Record, std::string>;

// Splits the line with the same separators the reader uses, then converts it. An rtl::Exception's
// message becomes the string alternative, so one variant comparison checks either outcome.
template <typename Record, typename Convert>
RowResult<Record> ConvertLine(const std::string& line, Convert convert) {
  FieldList fields;
  LineSplitter(line, kFieldSeparators, fields);
  try {
    return convert(fields);
  } catch (const rtl::Exception& error) {
    return error.Message();
  }
}

// The four bytes go in A, B, M, N order.
AbmnRecord Abmn(std::uint8_t a, std::uint8_t b, std::uint8_t m, std::uint8_t n) {
  return AbmnRecord{{a, b, m, n}};
}

struct AbmnCase {
  std::string line;
  RowResult<AbmnRecord> expected;
};

void PrintTo(const AbmnCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class AbmnRows : public ::testing::TestWithParam<AbmnCase> {};

TEST_P(AbmnRows, ConvertFieldsOneToFour) {
  const auto result = ConvertLine<AbmnRecord>(GetParam().line, ConvertAbmnRow);
  EXPECT_EQ(result, GetParam().expected);
}

// Field 0 is the row number and is never converted, so "# 1 2 3 4" reads the '#' as that field,
// and a fifth value is ignored. "$10", "x10" and "0x10" all read as 16, giving byte 25 - 16 =
// 0x09. A tab row is a single field, so index 1 is already out of bounds. A double space leaves an
// empty field.
INSTANTIATE_TEST_SUITE_P(
    Rows, AbmnRows,
    ::testing::Values(AbmnCase{"1 1 2 3 4", Abmn(0x18, 0x17, 0x16, 0x15)},
                      AbmnCase{"2 0 25 26 30", Abmn(0x80, 0x19, 0x1A, 0x1E)},
                      AbmnCase{" 1 2 3 4", Abmn(0x18, 0x17, 0x16, 0x15)},
                      AbmnCase{"1 1 2 3 4 99", Abmn(0x18, 0x17, 0x16, 0x15)},
                      AbmnCase{"# 1 2 3 4", Abmn(0x18, 0x17, 0x16, 0x15)},
                      AbmnCase{"1 $10 x10 0x10 -2147483648", Abmn(0x09, 0x09, 0x09, 0x19)},
                      AbmnCase{"1 2 3", std::string("List index out of bounds (3)")},
                      AbmnCase{"#word", std::string("List index out of bounds (1)")},
                      AbmnCase{"1\t1\t2\t3\t4", std::string("List index out of bounds (1)")},
                      AbmnCase{"1 2 x", std::string("'x' is not a valid integer value")},
                      AbmnCase{"1  2 3 4", std::string("'' is not a valid integer value")},
                      AbmnCase{"1 1 2 -$10 4", std::string("'-$10' is not a valid integer value")},
                      AbmnCase{"1 2147483648 2 3 4",
                               std::string("'2147483648' is not a valid integer value")},
                      AbmnCase{"1 1.0 2 3 4", std::string("'1.0' is not a valid integer value")}));

struct XyzCase {
  std::string line;
  RowResult<XyzRecord> expected;
};

void PrintTo(const XyzCase& c, std::ostream* out) {
  *out << ::testing::PrintToString(c.line);
}

class XyzRows : public ::testing::TestWithParam<XyzCase> {};

TEST_P(XyzRows, ConvertThePointAndItsCoordinates) {
  const auto result = ConvertLine<XyzRecord>(GetParam().line, ConvertXyzRow);
  EXPECT_EQ(result, GetParam().expected);
}

// The point number wraps like the bytes do: "300" gives 44 and "-1" gives 0xFF. "." reads as 0.
// Text at or beyond about 3.4028236e38 fails as an invalid floating point value instead of
// saturating, while "3.40282356e38" still rounds to FLT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Rows, XyzRows,
    ::testing::Values(
        XyzCase{"2 1.5 0 -0.25", XyzRecord{2, 1.5f, 0.0f, -0.25f}},
        XyzCase{"300 . 1. -.5", XyzRecord{44, 0.0f, 1.0f, -0.5f}},
        XyzCase{"-1 1e3 +2 1E-2 extra", XyzRecord{0xFF, 1000.0f, 2.0f, 0.01f}},
        XyzCase{"$10 0.1 3.4028235e38 -3.4028235e38", XyzRecord{16, 0.1f, FLT_MAX, -FLT_MAX}},
        // The point where a single rounds to infinity lies between these two.
        XyzCase{"1 3.40282356e38 0 0", XyzRecord{1, FLT_MAX, 0.0f, 0.0f}},
        XyzCase{"2 1,5 0 0", std::string("'1,5' is not a valid floating point value")},
        XyzCase{"1 2 3", std::string("List index out of bounds (3)")},
        XyzCase{"x 1 2", std::string("'x' is not a valid integer value")},
        XyzCase{"1 1e39 0 0", std::string("'1e39' is not a valid floating point value")},
        XyzCase{"1 0 -3.5e38 0", std::string("'-3.5e38' is not a valid floating point value")},
        XyzCase{"1 3.40282357e38 0 0",
                std::string("'3.40282357e38' is not a valid floating point value")},
        XyzCase{"1 1e5000 0 0", std::string("'1e5000' is not a valid floating point value")}));

// The number is first rounded to extended precision, then to a single: a value a hair above the
// midpoint between two singles lands on the midpoint and then rounds to even.
TEST(ToSingle, RoundsThroughExtendedPrecision) {
  // The digits lie just above the midpoint between 1.0f and the next single up. Rounding twice
  // lands on the midpoint, and the tie then goes to the even value, 1.0f.
  const float value =
      ToSingle("1.0000000596046447753914720329472543003390683225006796419620513916015625");
  EXPECT_EQ(value, 1.0f);
}

}  // namespace
}  // namespace vemrak
