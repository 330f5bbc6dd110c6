// Text-to-number conversion of the run-time library. The decimal separator is always "." and no
// locale setting is consulted, so program files read the same on every machine.
#pragma once

#include <cstdint>
#include <string_view>

namespace rtl {

// Optional "+" or "-" and decimal digits within the 32-bit range, or a hexadecimal pattern of at
// most 32 bits after "$", "x", "X", "0x" or "0X" (no sign). Throws EConvertError
// "'<text>' is not a valid integer value" for anything else.
std::int32_t StrToInt(std::string_view text);

// Optional sign, decimal digits with at most one ".", at least one digit or the "." itself, then
// optionally "E"/"e", an optional sign and exponent digits (none count as 0). The value is formed
// in extended precision; a value beyond that range, or any other text, throws EConvertError
// "'<text>' is not a valid floating point value".
long double StrToFloat(std::string_view text);

}  // namespace rtl
