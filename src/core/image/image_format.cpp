/*
 * Encodes and decodes the image's fixed-size records as little-endian bytes through the Put and
 * Get helpers. An XYZ record is its point number byte followed by three 32-bit floats at offsets
 * 1, 5 and 9, 13 bytes in all; an ABMN record is its electrode bytes as they are.
 */
#include "core/image/image_format.h"

#include <algorithm>

namespace vemrak {

std::array<std::uint8_t, kAbmnRecordBytes> EncodeAbmnRecord(const AbmnRecord& record) {
  return record.electrodes;
}

std::array<std::uint8_t, kXyzRecordBytes> EncodeXyzRecord(const XyzRecord& record) {
  std::array<std::uint8_t, kXyzRecordBytes> bytes{};
  bytes[0] = record.point;
  PutF32(&bytes[1], record.x);
  PutF32(&bytes[5], record.y);
  PutF32(&bytes[9], record.z);
  return bytes;
}

AbmnRecord DecodeAbmnRecord(const std::uint8_t* in) {
  AbmnRecord record;
  // Reads as many bytes from `in` as the record holds electrodes; the caller must supply them.
  std::copy_n(in, record.electrodes.size(), record.electrodes.begin());
  return record;
}

XyzRecord DecodeXyzRecord(const std::uint8_t* in) {
  return {in[0], GetF32(in + 1), GetF32(in + 5), GetF32(in + 9)};
}

std::array<std::uint8_t, kNameFieldBytes> EncodeNameField(std::string_view name) {
  std::array<std::uint8_t, kNameFieldBytes> field{};
  // The value-initialized array supplies the zero padding after a short name.
  std::copy_n(name.begin(), std::min(name.size(), field.size()), field.begin());
  return field;
}

}  // namespace vemrak
