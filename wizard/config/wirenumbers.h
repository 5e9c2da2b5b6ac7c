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

// ---- Reading a device's values ----
// A value from a device is a number only when its whole text is one, exactly
// as written below. Nothing may stand around it: no blank, tab or line end
// (" 5" and "5 " are no numbers, as in the wizard's own fields), no unit or
// word after it ("51.5 degrees", "4 (of 31)"), no NUL; "nan", "inf", an
// exponent ("1e1") and a "+" are no numbers either. Leading zeros are decimal
// digits ("0100" is one hundred, never octal); hexadecimal only after "0x" or
// "0X", and only where the reader says so. A text that is no number, or a
// number out of the reader's range, gives false and leaves `value` as it was:
// the caller shows it as unknown and never writes it back.

// Unsigned integer: decimal digits, or "0x"/"0X" and hexadecimal digits;
// at most `max` (the width of the field it is meant for).
bool readUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value);

// As readUnsigned, for a number that a device ends with its line end or
// blanks ("5\n", "0x5 \r\n"): they close the number and are no other text.
// Nothing else may follow it, and nothing stand before it.
bool readUnsignedLine(const std::string& text, std::uint64_t max, std::uint64_t& value);

// Signed decimal integer: an optional "-" and decimal digits; no hexadecimal.
bool readInt32(const std::string& text, std::int32_t& value);

// Decimal number: an optional "-", decimal digits, and optionally "." and
// more decimal digits ("51.5", "-0.125", "7"; not ".5", "5." or "1e1").
bool readDecimal(const std::string& text, double& value);

}  // namespace wirenum
