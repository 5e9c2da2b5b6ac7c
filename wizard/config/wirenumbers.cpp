#include "wirenumbers.h"

#include <cctype>
#include <charconv>
#include <limits>

namespace wirenum {

namespace {

// Skips leading white space and an optional sign; returns the position of the
// first digit candidate and sets `negative`.
const char* skipSpaceAndSign(const char* p, const char* end, bool& negative)
{
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    return p;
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
        out.push_back(shift < 64 ? kHex[(value >> shift) & 0xF] : '0');
    }
    return out;
}

bool parseInt32(const std::string& text, std::int32_t& value)
{
    const char* end = text.data() + text.size();
    bool negative = false;
    const char* p = skipSpaceAndSign(text.data(), end, negative);
    std::uint64_t magnitude = 0;
    auto r = std::from_chars(p, end, magnitude, 10);
    if (r.ec != std::errc())
        return false;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int32_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int32_t>::max());
    if (magnitude > limit)
        return false;
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                     : static_cast<std::int32_t>(magnitude);
    return true;
}

int parseIntOrZero(const std::string& text)
{
    std::int32_t v = 0;
    return parseInt32(text, v) ? v : 0;
}

bool parseDouble(const std::string& text, double& value)
{
    const char* end = text.data() + text.size();
    const char* p = text.data();
    while (p < end && std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = (*p == '-');
        ++p;
    }
    double v = 0;
    auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc())
        return false;
    // from_chars takes its own minus sign; a second sign ("+-5", "--5") is not a number.
    if (p > text.data() && (p[-1] == '+' || p[-1] == '-') && *p == '-')
        return false;
    value = negative ? -v : v;
    return true;
}

bool parseUnsignedAutoBase(const std::string& text, std::uint64_t max, std::uint64_t& value)
{
    const char* end = text.data() + text.size();
    bool negative = false;
    const char* p = skipSpaceAndSign(text.data(), end, negative);
    if (negative || p == end || !std::isdigit(static_cast<unsigned char>(*p)))
        return false;
    std::uint64_t v = 0;
    std::from_chars_result r{};
    if (*p == '0' && p + 1 < end && (p[1] == 'x' || p[1] == 'X'))
        r = std::from_chars(p + 2, end, v, 16);
    else
        r = std::from_chars(p, end, v, (*p == '0') ? 8 : 10);
    if (r.ec != std::errc())
        return false;
    for (const char* rest = r.ptr; rest < end; ++rest)
        if (!std::isspace(static_cast<unsigned char>(*rest)))
            return false;
    if (v > max)
        return false;
    value = v;
    return true;
}

}  // namespace wirenum
