#include "kortustatistic.h"

#include <algorithm>
#include <cctype>

#include "secrets.h"

namespace {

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

// A word holding "user:password@..." is a correction-stream path (or one
// behind a "scheme://").
bool holdsCredentials(const std::string& word)
{
    const size_t colon = word.find(':');
    return colon != std::string::npos && word.find('@', colon) != std::string::npos;
}

// Calls `secret` with each word that is a secret value and `path` with each
// that holds a correction-stream path.
template <typename Secret, typename Path>
void eachSecretWord(const std::vector<std::string>& words, Secret&& secret, Path&& path)
{
    std::string setKey;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& previous = words[i - 1];
        if (isSecretOption(previous) || (previous == "-value" && isSecretKey(setKey)))
            secret(i);
        else if (holdsCredentials(words[i]))
            path(i);
        if (previous == "-set")
            setKey = words[i];
    }
}

}  // namespace

void learnCommandSecrets(const std::vector<std::string>& words)
{
    eachSecretWord(
        words, [&](size_t i) { secrets::add(words[i]); },
        [&](size_t i) { secrets::addCorrectionPath(words[i]); });
}

std::string maskedCommandText(const std::vector<std::string>& words)
{
    learnCommandSecrets(words);
    std::vector<std::string> shown = words;
    // A secret value is hidden whole, whatever its length.
    eachSecretWord(
        words, [&](size_t i) { shown[i] = secrets::kMask; }, [](size_t) {});
    std::string text;
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0)
            text += ' ';
        text += shown[i];
    }
    return secrets::mask(text);
}

std::string kortu_statistic::toString() const
{
    return operation + ", success=" + (success ? "true" : "false") + ", connected=" + (connected ? "true" : "false") +
           ", millis=" + std::to_string(millis) + ", command=\"" + command + "\"";
}
