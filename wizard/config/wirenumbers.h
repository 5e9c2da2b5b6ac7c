#pragma once

#include <cstdint>
#include <string>

// Numbers on the wire are always C-locale texts: a user's decimal-comma or
// digit-grouping locale must never change what the module receives or how its
// replies are understood. None of these go through iostreams or strtod.
namespace wirenum {

// "%g" with six significant digits ("1" for 1.0, "0.5", "1e-05").
std::string formatGeneral(double value);

// Decimal text of an unsigned or signed integer.
std::string formatUnsigned(std::uint64_t value);
std::string formatSigned(std::int64_t value);

// "0x" + exactly `digits` upper-case hexadecimal digits, zero-filled.
std::string hexDigits(std::uint64_t value, int digits);

// Decimal signed integer: leading white space and a sign allowed, text after
// the digits ignored. False without digits or when out of range of int32.
bool parseInt32(const std::string& text, std::int32_t& value);

// Like extracting an int from a text stream: 0 when no number can be read.
int parseIntOrZero(const std::string& text);

// Decimal floating-point number, leading white space and a sign allowed, text
// after the number ignored.
bool parseDouble(const std::string& text, double& value);

// Unsigned integer with automatic base ("0x" hexadecimal, leading "0" octal,
// else decimal), white space around it and a leading "+" allowed. False when
// the text is not such a number as a whole ("1e308", "nan", "12abc", "0x"),
// for a negative number, or when the value exceeds `max` (the width of the
// field it is meant for): a device value that is no number is not read as
// the digits it happens to start with.
bool parseUnsignedAutoBase(const std::string& text, std::uint64_t max, std::uint64_t& value);

}  // namespace wirenum
