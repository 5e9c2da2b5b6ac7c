/*
 * Walks the text once, each round taking a number and the dot before it, and writes `value` only
 * when the whole text has matched.
 */
#include "dottedip.h"

namespace dottedip {

bool parse(std::string_view text, std::uint32_t &value, bool leadingZeros)
{
    std::uint32_t address = 0;
    int numbers = 0;
    std::size_t pos = 0;
    while (numbers < 4) {
        if (numbers > 0) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        unsigned number = 0;
        // Stops after three digits, so `number` stays below 1000; a fourth digit fails as a
        // missing dot or trailing text.
        while (pos < text.size() && pos - start < 3 && text[pos] >= '0' && text[pos] <= '9')
            number = number * 10 + unsigned(text[pos++] - '0');
        const std::size_t digits = pos - start;
        if (digits == 0 || number > 255 || (digits > 1 && text[start] == '0' && !leadingZeros))
            return false;
        address = (address << 8) | number;
        ++numbers;
    }
    if (pos != text.size())
        return false;
    value = address;
    return true;
}

} // namespace dottedip
