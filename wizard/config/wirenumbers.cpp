/*
 * Turns numbers into text and back with std::to_chars and std::from_chars, which ignore the
 * locale. The formatters fill a fixed stack buffer or append digits one by one. The readers check
 * the first characters themselves, let from_chars parse, and then require that it stopped exactly
 * at the end of the text. Each result sits in a local until every check has passed, so a refused
 * text cannot touch the caller's variable.
 */
#include "wirenumbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

namespace wirenum {

namespace {

bool isDigitOf(char c, int base)
{
    // A negative char passed to isxdigit is undefined behaviour, hence the cast.
    const auto u = static_cast<unsigned char>(c);
    return base == 16 ? std::isxdigit(u) != 0 : (u >= '0' && u <= '9');
}

}  // namespace

std::string formatGeneral(double value)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    if (r.ec != std::errc())
        return "0";
    return std::string(buf, r.ptr);
}

std::string formatUnsigned(std::uint64_t value)
{
    // The longest value has 20 digits, so the conversion cannot run out of room and its error code
    // needs no check.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string formatSigned(std::int64_t value)
{
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

std::string hexDigits(std::uint64_t value, int digits)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out = "0x";
    for (int i = digits - 1; i >= 0; --i) {
        const int shift = 4 * i;
        // Shifting a 64-bit value by 64 or more is undefined, so places beyond the sixteenth are
        // plain zeros. Digits above the requested width are dropped: 0x12345 with 4 digits gives
        // "0x2345".
        out.push_back(shift < 64 ? kHex[(value >> shift) & 0xF] : '0');
    }
    return out;
}

bool readUnsigned(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    int base = 10;
    // from_chars does not accept a "0x" prefix, so it is skipped here. A bare "0x" stays decimal,
    // parses as 0 and fails because the "x" is left over.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    }
    if (p == end || !isDigitOf(*p, base))
        return false;
    std::uint64_t v = 0;
    const auto r = std::from_chars(p, end, v, base);
    // A number beyond 64 bits shows up in ec, a smaller one above the limit in the comparison:
    // with max 255, "0xFF" passes and "256" fails.
    if (r.ec != std::errc() || r.ptr != end || v > max)
        return false;
    value = v;
    return true;
}

bool readUnsignedLine(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r' || text[end - 1] == ' ' ||
                       text[end - 1] == '\t'))
        --end;
    // Text made only of blanks is empty by now and is refused as having no digit.
    return readUnsigned(text.substr(0, end), max, value);
}

bool readInt32(const std::string& text, std::int32_t& value)
{
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    if (negative)
        ++p;
    if (p == end || !isDigitOf(*p, 10))
        return false;
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(p, end, magnitude, 10);
    if (r.ec != std::errc() || r.ptr != end)
        return false;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (magnitude > limit)
        return false;
    // Negated in 64 bits, because 2147483648 does not fit a 32-bit int before the sign is applied.
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

bool readDecimal(const std::string& text, double& value)
{
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    if (p < end && *p == '-')
        ++p;
    // The shape is checked here; from_chars alone would also take "inf",
    // "nan", exponents and a number followed by anything.
    const char* q = p;
    while (q < end && isDigitOf(*q, 10))
        ++q;
    if (q == p)
        return false;
    if (q < end && *q == '.') {
        const char* fraction = ++q;
        while (q < end && isDigitOf(*q, 10))
            ++q;
        if (q == fraction)
            return false;
    }
    if (q != end)
        return false;
    double v = 0;
    // Parsing restarts at the sign, which the shape check had stepped over.
    const auto r = std::from_chars(begin, end, v, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

}  // namespace wirenum
