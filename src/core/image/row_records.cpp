#include "core/image/row_records.h"

#include <array>
#include <cmath>
#include <string>

#include "platform/rtl/conversion.h"
#include "platform/rtl/errors.h"

namespace vemrak {
namespace {

constexpr std::int32_t kZeroElectrode = -128;
constexpr std::int32_t kCountDownBase = 25;
// The largest single plus half its last place: every magnitude from here on rounds to infinity.
constexpr long double kSingleOverflow = 0x1.ffffffp+127L;

// Takes field `index` and converts it; an error that arises names the field.
template <typename Convert>
auto ConvertField(const FieldList& fields, int index, const char* name, Convert convert) {
  try {
    return convert(fields.At(index));
  } catch (rtl::Exception& error) {
    error.LocateField(index, name);
    throw;
  }
}

}  // namespace

std::uint8_t AbmnByte(std::int32_t value) {
  if (value == 0) value = kZeroElectrode;
  // In 64 bits, so that 25 - v cannot overflow for the lowest values; the low byte is the same.
  std::int64_t mapped = value;
  if (value < kCountDownBase && value != kZeroElectrode) mapped = kCountDownBase - mapped;
  return static_cast<std::uint8_t>(mapped & 0xFF);
}

bool SharesRemoteByte(std::int32_t electrode) {
  return electrode >= 1 && electrode <= 255 && AbmnByte(electrode) == AbmnByte(0);
}

std::optional<std::int32_t> ElectrodeOfByte(std::uint8_t byte) {
  if (byte == 0) return std::nullopt;
  if (byte == AbmnByte(0)) return 0;
  return byte < kCountDownBase ? kCountDownBase - byte : byte;
}

AbmnRecord ConvertAbmnRow(const FieldList& fields) {
  AbmnRecord record;
  for (std::size_t i = 0; i < record.electrodes.size(); ++i)
    record.electrodes[i] =
        AbmnByte(ConvertField(fields, static_cast<int>(i) + 1, kAbmnFieldNames[i], rtl::StrToInt));
  return record;
}

float ToSingle(std::string_view field) {
  const long double value = rtl::StrToFloat(field);
  // The instrument takes singles; a coordinate that would become infinite is no coordinate.
  if (std::fabs(value) >= kSingleOverflow)
    throw rtl::EConvertError("'" + std::string(field) + "' is not a valid floating point value");
  return static_cast<float>(value);
}

XyzRecord ConvertXyzRow(const FieldList& fields) {
  XyzRecord record;
  record.point =
      static_cast<std::uint8_t>(ConvertField(fields, 0, kXyzFieldNames[0], rtl::StrToInt) & 0xFF);
  record.x = ConvertField(fields, 1, kXyzFieldNames[1], ToSingle);
  record.y = ConvertField(fields, 2, kXyzFieldNames[2], ToSingle);
  record.z = ConvertField(fields, 3, kXyzFieldNames[3], ToSingle);
  return record;
}

}  // namespace vemrak
