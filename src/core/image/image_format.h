// The byte layout of the memory image: sizes of its parts and the little-endian encoding of the
// values and records in it.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/image/row_records.h"

namespace vemrak {

inline constexpr std::uint32_t kImageHeaderBytes = 10;
inline constexpr std::uint16_t kImageVersion = 1;
inline constexpr std::uint32_t kFileEntryBytes = 4;
inline constexpr std::uint16_t kFileEntryTag = 1;
inline constexpr std::uint8_t kBlockHeadAndNameBytes = 26;
inline constexpr std::size_t kBlockDateOffset =
    5;  // the file's date: whole days, then the fraction
inline constexpr std::size_t kBlockDateBytes = 8;
inline constexpr std::size_t kNameFieldBytes = 13;
inline constexpr std::size_t kNameFieldOffset = 13;
inline constexpr std::uint8_t kRecordCountsBytes = 8;
inline constexpr std::uint16_t kRecordCountsTag = 1;
inline constexpr std::uint32_t kBlockFixedBytes = 34;  // head, name field and record counts
inline constexpr std::uint32_t kAbmnRecordBytes = 4;
inline constexpr std::uint32_t kXyzRecordBytes = 13;
inline constexpr std::uint8_t kFillByte = 0xFF;

inline void PutU16(std::uint8_t* out, std::uint16_t value) {
  out[0] = static_cast<std::uint8_t>(value);
  out[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void PutF32(std::uint8_t* out, float value) {
  PutU32(out, std::bit_cast<std::uint32_t>(value));
}

inline std::uint16_t GetU16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = (value << 8) | in[i];
  return value;
}

inline float GetF32(const std::uint8_t* in) {
  return std::bit_cast<float>(GetU32(in));
}

std::array<std::uint8_t, kAbmnRecordBytes> EncodeAbmnRecord(const AbmnRecord& record);
std::array<std::uint8_t, kXyzRecordBytes> EncodeXyzRecord(const XyzRecord& record);
AbmnRecord DecodeAbmnRecord(const std::uint8_t* in);
XyzRecord DecodeXyzRecord(const std::uint8_t* in);

// The short name's first 13 bytes, zeros after it.
std::array<std::uint8_t, kNameFieldBytes> EncodeNameField(std::string_view name);

}  // namespace vemrak
