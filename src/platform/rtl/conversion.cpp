#include "platform/rtl/conversion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/rtl/errors.h"

namespace rtl {
namespace {

[[noreturn]] void ThrowNotInteger(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

[[noreturn]] void ThrowNotFloat(std::string_view text) {
  throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Length of the hexadecimal prefix at the start of `text`, or 0 when it has none.
std::size_t HexPrefixLength(std::string_view text) {
  if (text.empty()) return 0;
  if (text[0] == '$' || text[0] == 'x' || text[0] == 'X') return 1;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) return 2;
  return 0;
}

std::int32_t ParseHex(std::string_view text, std::string_view digits) {
  if (digits.empty()) ThrowNotInteger(text);
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = HexDigitValue(c);
    if (digit < 0) ThrowNotInteger(text);
    value = value * 16 + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFu) ThrowNotInteger(text);
  }
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t ParseDecimal(std::string_view text) {
  std::size_t i = 0;
  const bool negative = text[0] == '-';
  if (text[0] == '+' || text[0] == '-') ++i;
  if (i == text.size()) ThrowNotInteger(text);
  const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
  std::int64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) ThrowNotInteger(text);
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > limit) ThrowNotInteger(text);
  }
  return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

// A decimal number read as value = significand x 10^exponent. `exact` is false when digits beyond
// the 19 that the significand holds were dropped.
struct Decimal {
  bool negative = false;
  std::uint64_t significand = 0;
  std::int64_t exponent = 0;
  bool exact = true;
  std::string_view digitsAndSeparator;  // the mantissa as written, for the slow path
  std::int64_t writtenExponent = 0;
};

constexpr int kMaxSignificandDigits = 19;  // 10^19 - 1 still fits 64 bits
constexpr int kMaxExactPowerOfTen = 27;    // 5^27 < 2^64, so 10^27 is exact in extended precision
// Exponents beyond this leave the extended range for any digit string a field can hold.
constexpr std::int64_t kExponentCap = 100'000'000;

std::int64_t ClampExponent(std::int64_t value) {
  return std::clamp(value, -kExponentCap, kExponentCap);
}

// Reads the exponent after "E"/"e" starting at `i`; false when anything but its digits follows.
bool ReadExponent(std::string_view text, std::size_t i, std::int64_t& exponent) {
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return false;
    value = ClampExponent(value * 10 + (text[i] - '0'));
  }
  exponent = negative ? -value : value;
  return true;
}

void AddDigit(Decimal& number, int digit, bool afterSeparator, int& significantDigits) {
  if (significantDigits < kMaxSignificandDigits) {
    number.significand = number.significand * 10 + static_cast<std::uint64_t>(digit);
    if (number.significand != 0) ++significantDigits;
    if (afterSeparator) --number.exponent;
  } else {
    if (digit != 0) number.exact = false;
    if (!afterSeparator) ++number.exponent;
  }
}

Decimal ReadDecimal(std::string_view text) {
  Decimal number;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) number.negative = text[i++] == '-';
  const std::size_t mantissaStart = i;
  bool separatorSeen = false;
  bool digitSeen = false;
  int significantDigits = 0;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digitSeen = true;
      AddDigit(number, text[i] - '0', separatorSeen, significantDigits);
    } else if (text[i] == '.' && !separatorSeen) {
      separatorSeen = true;
    } else {
      break;
    }
  }
  if (!digitSeen && !separatorSeen) ThrowNotFloat(text);
  number.digitsAndSeparator = text.substr(mantissaStart, i - mantissaStart);
  if (i < text.size()) {
    if (text[i] != 'E' && text[i] != 'e') ThrowNotFloat(text);
    if (!ReadExponent(text, i + 1, number.writtenExponent)) ThrowNotFloat(text);
  }
  number.exponent = ClampExponent(number.exponent + number.writtenExponent);
  return number;
}

constexpr auto kExactPowersOfTen = [] {
  std::array<long double, kMaxExactPowerOfTen + 1> powers{};
  powers[0] = 1.0L;
  for (std::size_t k = 1; k < powers.size(); ++k)
    powers[k] = powers[k - 1] * 10.0L;
  return powers;
}();

// Both operands are exact, so the one operation rounds correctly to extended precision.
long double ScaleExactly(std::uint64_t significand, std::int64_t exponent) {
  const long double value = static_cast<long double>(significand);
  if (exponent < 0) return value / kExactPowersOfTen[static_cast<std::size_t>(-exponent)];
  return value * kExactPowersOfTen[static_cast<std::size_t>(exponent)];
}

// The C library rounds any digit string correctly. It is given digits and an exponent only, never
// a decimal separator, so the locale cannot change the reading.
long double ScaleByLibrary(std::string_view text, const Decimal& number) {
  std::string normalized;
  normalized.reserve(number.digitsAndSeparator.size() + 24);
  std::int64_t fractionDigits = 0;
  bool afterSeparator = false;
  for (const char c : number.digitsAndSeparator) {
    if (c == '.') {
      afterSeparator = true;
      continue;
    }
    normalized.push_back(c);
    if (afterSeparator) ++fractionDigits;
  }
  normalized += 'e';
  normalized += std::to_string(ClampExponent(number.writtenExponent - fractionDigits));
  errno = 0;
  const long double value = std::strtold(normalized.c_str(), nullptr);
  if (errno == ERANGE && std::isinf(value)) ThrowNotFloat(text);
  return value;
}

}  // namespace

std::int32_t StrToInt(std::string_view text) {
  if (text.empty()) ThrowNotInteger(text);
  const std::size_t prefix = HexPrefixLength(text);
  if (prefix > 0) return ParseHex(text, text.substr(prefix));
  return ParseDecimal(text);
}

long double StrToFloat(std::string_view text) {
  const Decimal number = ReadDecimal(text);
  long double magnitude = 0.0L;
  if (number.significand != 0) {
    const bool exactPath = number.exact && number.exponent >= -kMaxExactPowerOfTen &&
                           number.exponent <= kMaxExactPowerOfTen;
    magnitude = exactPath ? ScaleExactly(number.significand, number.exponent)
                          : ScaleByLibrary(text, number);
  }
  return number.negative ? -magnitude : magnitude;
}

}  // namespace rtl
