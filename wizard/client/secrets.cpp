#include "secrets.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <mutex>

namespace secrets {

namespace {

std::size_t characters(const std::string& s)
{
    return std::size_t(std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Letters and digits, any non-ASCII byte counted as a letter: a short secret
// next to one is part of a word.
bool isWordChar(char c)
{
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u);
}

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

constexpr const char* kBullet = "\xE2\x80\xA2";

// A line break or other control character ends a value on the module and a
// line in the option file: nothing may be smuggled in behind it.
bool holdsControl(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F)
            return true;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0)
            return true;  // C1 controls (U+0080 to U+009F)
        if (text.compare(i, 3, "\xE2\x80\xA8") == 0 || text.compare(i, 3, "\xE2\x80\xA9") == 0)
            return true;  // line and paragraph separators
    }
    return false;
}

// "host:port/mountpoint"; false when `rest` is not of that form.
bool splitAddress(const std::string& rest, CorrectionPath& out)
{
    std::size_t hostEnd = 0;
    if (!rest.empty() && rest[0] == '[') {
        const std::size_t close = rest.find(']');
        if (close == std::string::npos)
            return false;
        in6_addr address;
        if (inet_pton(AF_INET6, rest.substr(1, close - 1).c_str(), &address) != 1)
            return false;
        hostEnd = close + 1;
    } else {
        hostEnd = rest.find(':');
        if (hostEnd == std::string::npos || hostEnd == 0)
            return false;
        for (std::size_t i = 0; i < hostEnd; ++i)
            if (isBlank(rest[i]) || std::strchr("@/[]", rest[i]))
                return false;
    }
    if (hostEnd >= rest.size() || rest[hostEnd] != ':')
        return false;
    const std::size_t slash = rest.find('/', hostEnd + 1);
    if (slash == std::string::npos)
        return false;
    const std::string port = rest.substr(hostEnd + 1, slash - hostEnd - 1);
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int number = std::stoi(port);
    if (number < 1 || number > 65535)
        return false;
    const std::string mountPoint = rest.substr(slash + 1);
    if (mountPoint.empty() || std::any_of(mountPoint.begin(), mountPoint.end(), isBlank))
        return false;
    out.host = rest.substr(0, hostEnd);
    out.port = number;
    out.mountPoint = mountPoint;
    return true;
}

}  // namespace

struct SecretSet::State {
    mutable std::mutex mutex;
    // Replaced whole on every add.
    std::shared_ptr<const std::vector<Secret>> secrets = std::make_shared<const std::vector<Secret>>();
};

SecretSet::SecretSet() : m_state(std::make_shared<State>()) {}

std::shared_ptr<const std::vector<Secret>> SecretSet::snapshot() const
{
    std::lock_guard<std::mutex> g(m_state->mutex);
    return m_state->secrets;
}

void SecretSet::add(const std::string& secret)
{
    if (secret.empty())
        return;
    std::lock_guard<std::mutex> g(m_state->mutex);
    const std::vector<Secret>& now = *m_state->secrets;
    if (std::any_of(now.begin(), now.end(), [&](const Secret& s) { return s.text == secret; }))
        return;
    auto next = std::make_shared<std::vector<Secret>>(now);
    next->push_back({secret, characters(secret) < kWordOnlyBelowChars});
    // At one position the longest secret wins, so one that holds another is masked whole.
    std::stable_sort(next->begin(), next->end(),
                     [](const Secret& a, const Secret& b) { return a.text.size() > b.text.size(); });
    m_state->secrets = std::move(next);
}

void SecretSet::addCorrectionPath(const std::string& path)
{
    CorrectionPath parts;
    if (splitCorrectionPath(path, parts).empty()) {
        add(path);
        add(parts.user + ':' + parts.password);
        add(parts.user);
        add(parts.password);
        return;
    }
    std::size_t begin = 0;
    std::size_t end = 0;
    if (!passwordSpan(path, begin, end)) {
        // "user@host:port/mountpoint" names a user without a password.
        const std::size_t at = path.rfind('@');
        CorrectionPath address;
        if (at != std::string::npos && at > 0 && splitAddress(path.substr(at + 1), address)) {
            add(path);
            add(path.substr(0, at));
        }
        return;  // otherwise a device name or an address: no secret
    }
    // A path the check refuses may still have been typed, stored or read
    // from a device: every way of reading its user and password is masked,
    // behind a "scheme://" too. A text that starts with one ("ntrip://")
    // is not read as the user "ntrip": that would mask the word everywhere.
    std::vector<std::size_t> starts;
    const std::size_t scheme = path.find("://");
    if (scheme == std::string::npos || scheme != path.find(':'))
        starts.push_back(0);
    if (scheme != std::string::npos)
        starts.push_back(scheme + 3);
    for (const std::size_t start : starts) {
        const std::size_t colon = path.find(':', start);
        if (colon == std::string::npos)
            continue;
        for (std::size_t at = path.find('@', colon + 1); at != std::string::npos;
             at = path.find('@', at + 1)) {
            const std::string user = path.substr(start, colon - start);
            const std::string password = path.substr(colon + 1, at - colon - 1);
            // ":@caster..." names no one: masking its colon would only garble the text.
            if (user.empty() && password.empty())
                continue;
            add(path);
            add(user);
            add(password);
            add(path.substr(start, at - start));
        }
    }
}

std::string SecretSet::mask(const std::string& text) const
{
    StreamMask m(*this);
    std::string out = m.feed(text);
    return out + m.finish();
}

SecretSet& known()
{
    static SecretSet set;
    return set;
}

void add(const std::string& secret) { known().add(secret); }
void addCorrectionPath(const std::string& path) { known().addCorrectionPath(path); }
std::string mask(const std::string& text) { return known().mask(text); }

std::string StreamMask::feed(const std::string& piece)
{
    m_pending += piece;
    return scan(false);
}

std::string StreamMask::finish()
{
    std::string out = scan(true);
    m_before = 0;
    return out;
}

std::string StreamMask::scan(bool last)
{
    const std::shared_ptr<const std::vector<Secret>> set = m_set.snapshot();
    std::string out;
    const std::string& text = m_pending;
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t copiedUpTo = 0;  // text before this position is in `out` already
    bool holding = false;
    while (i < size && !holding) {
        bool masked = false;
        for (const Secret& secret : *set) {
            const std::string& s = secret.text;
            if (text[i] != s[0])
                continue;
            if (secret.wordOnly && isWordChar(i > 0 ? text[i - 1] : m_before))
                continue;
            const std::size_t rest = size - i;
            if (rest < s.size()) {
                // The piece ends inside what may be this secret: wait for more text.
                if (!last && std::memcmp(text.data() + i, s.data(), rest) == 0) {
                    holding = true;
                    break;
                }
                continue;
            }
            if (std::memcmp(text.data() + i, s.data(), s.size()) != 0)
                continue;
            if (secret.wordOnly) {
                if (rest == s.size() && !last) {
                    holding = true;  // the next piece may go on with the word
                    break;
                }
                if (rest > s.size() && isWordChar(text[i + s.size()]))
                    continue;
            }
            out.append(text, copiedUpTo, i - copiedUpTo);
            out += kMask;
            i += s.size();
            copiedUpTo = i;
            masked = true;
            break;
        }
        if (!masked && !holding)
            ++i;
    }
    out.append(text, copiedUpTo, i - copiedUpTo);
    if (i > 0)
        m_before = text[i - 1];
    m_pending.erase(0, i);
    return out;
}

bool passwordSpan(const std::string& text, std::size_t& begin, std::size_t& end)
{
    const std::size_t colon = text.find(':');
    const std::size_t at = text.rfind('@');
    if (colon == std::string::npos || at == std::string::npos || at < colon)
        return false;
    begin = colon + 1;
    end = at;
    return true;
}

std::string splitCorrectionPath(const std::string& text, CorrectionPath& out)
{
    out = CorrectionPath();
    const char* const form = "the whole text must be user:password@host:port/mountpoint, port 1 to 65535";
    if (text.empty())
        return "it is empty";
    if (holdsControl(text))
        return "it holds a line break or another control character";
    if (isBlank(text.front()) || isBlank(text.back()))
        return "it starts or ends with a blank";
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon == 0)
        return std::string("it names no user before a \":\"; ") + form;
    std::size_t begin = 0;
    std::size_t at = 0;
    if (!passwordSpan(text, begin, at))
        return std::string("it has no password between \":\" and \"@\"; ") + form;
    if (text.compare(colon + 1, 2, "//") == 0)
        return "it starts like a scheme (\"" + text.substr(0, colon) +
               "://\"): could be a scheme or a password; the path begins with the user name";
    if (at == colon + 1)
        return "its password is empty";
    const std::string password = text.substr(colon + 1, at - colon - 1);
    if (password.find(kBullet) != std::string::npos)
        return "its password holds \"\xE2\x80\xA2\", a character of the masked field, not of a password: "
               "type the password itself";
    if (!splitAddress(text.substr(at + 1), out)) {
        out = CorrectionPath();
        for (std::size_t a = text.find('@', colon + 1); a < at; a = text.find('@', a + 1)) {
            CorrectionPath earlier;
            if (splitAddress(text.substr(a + 1), earlier))
                return "its mount point holds \"@\": where the password ends could not be told; a mount "
                       "point without \"@\"";
        }
        return std::string("no host:port/mountpoint follows the last \"@\"; ") + form;
    }
    out.user = text.substr(0, colon);
    out.password = password;
    out.passwordBegin = colon + 1;
    out.passwordEnd = at;
    return std::string();
}

}  // namespace secrets
