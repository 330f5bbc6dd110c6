// The values of the records built from section rows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/image/line_splitter.h"

namespace vemrak {

// What fields 1 to 4 of a "# A B M N" row hold, and fields 0 to 3 of a "# X Y Z" row.
inline constexpr std::array<const char*, 4> kAbmnFieldNames{"A", "B", "M", "N"};
inline constexpr std::array<const char*, 4> kXyzFieldNames{"point", "X", "Y", "Z"};

// The electrode bytes A, B, M and N of one "# A B M N" row.
struct AbmnRecord {
  std::array<std::uint8_t, 4> electrodes{};
  bool operator==(const AbmnRecord&) const = default;
};

// One "# X Y Z" row: the point number's low 8 bits and its coordinates.
struct XyzRecord {
  std::uint8_t point = 0;
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  bool operator==(const XyzRecord&) const = default;
};

// 0 stands for -128; other values below 25 count down from 25; the byte is the low 8 bits.
std::uint8_t AbmnByte(std::int32_t value);

// Whether `electrode`, one of 1 to 255, is stored as the byte of the remote electrode 0 (0x80),
// so that the instrument cannot tell the two apart: 128 is.
bool SharesRemoteByte(std::int32_t electrode);

// The electrode number a file writes for a stored byte: 1 to 24 count down from 25, 0x80 is the
// remote electrode 0 (and electrode 128, which is stored alike); no number gives the byte 0.
std::optional<std::int32_t> ElectrodeOfByte(std::uint8_t byte);

// Fields 1 to 4 as integers, in order. Throws rtl::EStringListError for the first missing field
// and rtl::EConvertError for the first that is no integer.
AbmnRecord ConvertAbmnRow(const FieldList& fields);

// Field 0 as integer, fields 1 to 3 as numbers rounded to singles, in order; errors as above. A
// number beyond the range of a single is refused like any other bad number.
XyzRecord ConvertXyzRow(const FieldList& fields);

// The field as a number rounded to the nearest single.
float ToSingle(std::string_view field);

}  // namespace vemrak
