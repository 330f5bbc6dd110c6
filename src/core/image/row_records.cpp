#include "core/image/row_records.h"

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

}  // namespace

std::uint8_t AbmnByte(std::int32_t value) {
  if (value == 0) value = kZeroElectrode;
  // In 64 bits, so that 25 - v cannot overflow for the lowest values; the low byte is the same.
  std::int64_t mapped = value;
  if (value < kCountDownBase && value != kZeroElectrode) mapped = kCountDownBase - mapped;
  return static_cast<std::uint8_t>(mapped & 0xFF);
}

AbmnRecord ConvertAbmnRow(const FieldList& fields) {
  AbmnRecord record;
  for (int i = 0; i < 4; ++i)
    record.electrodes[static_cast<std::size_t>(i)] = AbmnByte(rtl::StrToInt(fields.At(i + 1)));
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
  record.point = static_cast<std::uint8_t>(rtl::StrToInt(fields.At(0)) & 0xFF);
  record.x = ToSingle(fields.At(1));
  record.y = ToSingle(fields.At(2));
  record.z = ToSingle(fields.At(3));
  return record;
}

}  // namespace vemrak
