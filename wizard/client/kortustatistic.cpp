#include "kortustatistic.h"

#include <algorithm>
#include <cctype>

namespace {

constexpr const char* kMask = "****";

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

bool isSecretOption(const std::string& option)
{
    static const char* const names[] = {"-isppw", "-pin", "-password", "-passwd", "-psk", "-pw"};
    const std::string o = lower(option);
    return std::any_of(std::begin(names), std::end(names), [&](const char* n) { return o == n; });
}

// A property key whose value is a secret ("ap.psk", "client.psk3", "password", "sim.pin").
bool isSecretKey(const std::string& key)
{
    const std::string k = lower(key);
    if (k.find("psk") != std::string::npos || k.find("passw") != std::string::npos ||
        k.find("isppw") != std::string::npos)
        return true;
    return k == "pin" || (k.size() > 4 && k.compare(k.size() - 4, 4, ".pin") == 0);
}

// "user:password@host..." (optionally behind "scheme://") hides the user and
// the password: both are secrets of a correction-stream address.
std::string maskCredentials(const std::string& word)
{
    const size_t at = word.rfind('@');
    if (at == std::string::npos)
        return word;
    size_t start = word.find("://");
    start = (start == std::string::npos || start > at) ? 0 : start + 3;
    const size_t colon = word.find(':', start);
    if (colon == std::string::npos || colon >= at)
        return word;
    return word.substr(0, start) + kMask + word.substr(at);
}

}  // namespace

std::string maskedCommandText(const std::vector<std::string>& words)
{
    std::string text;
    std::string setKey;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (i > 0) {
            const std::string& previous = words[i - 1];
            if (isSecretOption(previous) || (previous == "-value" && isSecretKey(setKey)))
                word = kMask;
            else
                word = maskCredentials(word);
            if (previous == "-set")
                setKey = words[i];
        }
        if (i > 0)
            text += ' ';
        text += word;
    }
    return text;
}

std::string kortu_statistic::toString() const
{
    return operation + ", success=" + (success ? "true" : "false") + ", connected=" + (connected ? "true" : "false") +
           ", millis=" + std::to_string(millis) + ", command=\"" + command + "\"";
}
