#pragma once
// A dotted IPv4 address as a user types it or a file holds it.

#include <cstdint>
#include <string_view>

namespace dottedip {

// Four decimal numbers 0-255 separated by dots, with nothing before, between
// or after them; `value` gets the address (the first number in the top byte).
// The system's looser forms ("192.168.1", "0x7f.0.0.1", "2130706433") are no
// such address: read its way they would name another one than the written.
// A number with a leading zero ("010") is taken only when `leadingZeros` is
// true: some readers of a file take it as octal.
bool parse(std::string_view text, std::uint32_t &value, bool leadingZeros);

} // namespace dottedip
