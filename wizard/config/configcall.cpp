#include "configcall.h"

#include <algorithm>
#include <cstring>

namespace configcall {

namespace {
constexpr const char* kMask = "****";
}

kortu_res_t run(KortuCall call)
{
    return call.dispatch();
}

std::string redact(std::string text, const std::vector<std::string>& secrets)
{
    SecretMask mask(secrets);
    std::string out = mask.feed(text);
    return out + mask.finish();
}

SecretMask::SecretMask(const std::vector<std::string>& secrets)
{
    for (const std::string& secret : secrets)
        if (!secret.empty())
            m_secrets.push_back(secret);
    // At one position the longest secret wins, so one that contains another is masked whole.
    std::stable_sort(m_secrets.begin(), m_secrets.end(),
                     [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string SecretMask::feed(const std::string& piece)
{
    m_pending += piece;
    return scan(false);
}

std::string SecretMask::finish() { return scan(true); }

std::string SecretMask::scan(bool last)
{
    std::string out;
    if (m_secrets.empty()) {
        out.swap(m_pending);
        return out;
    }
    const std::string& text = m_pending;
    const std::size_t size = text.size();
    std::size_t i = 0;
    std::size_t copiedUpTo = 0;  // text before this position is in `out` already
    bool holding = false;
    while (i < size) {
        bool masked = false;
        for (const std::string& secret : m_secrets) {
            if (text[i] != secret[0])
                continue;
            const std::size_t rest = size - i;
            if (rest >= secret.size()) {
                if (std::memcmp(text.data() + i, secret.data(), secret.size()) == 0) {
                    out.append(text, copiedUpTo, i - copiedUpTo);
                    out += kMask;
                    i += secret.size();
                    copiedUpTo = i;
                    masked = true;
                    break;
                }
            } else if (!last && std::memcmp(text.data() + i, secret.data(), rest) == 0) {
                // The piece ends inside what may be this secret: wait for more text.
                holding = true;
                break;
            }
        }
        if (holding)
            break;
        if (!masked)
            ++i;
    }
    out.append(text, copiedUpTo, i - copiedUpTo);
    m_pending.erase(0, i);
    return out;
}

std::vector<std::string> correctionPathSecrets(const std::string& path)
{
    // "user:password@caster...", behind an optional "scheme://": the user
    // ends at the first ":" (it may be an e-mail address), the password at
    // the last "@" (it may hold ":" and "@").
    const std::size_t at = path.rfind('@');
    if (at == std::string::npos)
        return {};
    std::size_t start = path.find("://");
    start = (start == std::string::npos || start > at) ? 0 : start + 3;
    if (at <= start)
        return {};
    const std::string credentials = path.substr(start, at - start);
    const std::size_t colon = credentials.find(':');
    const std::string user = credentials.substr(0, colon);
    const std::string password = colon == std::string::npos ? std::string() : credentials.substr(colon + 1);
    // ":@caster..." names no one: masking its colon would only garble the text.
    if (user.empty() && password.empty())
        return {};
    return {path, credentials, user, password};
}

kortu_res_t runSecret(KortuCall call, const std::vector<std::string>& secrets, bool quiet)
{
    // The request engine masks secrets in the call history itself; what the
    // service echoes is masked here before it reaches the terminal. Output and
    // error text arrive in pieces of their own, so each has its own mask.
    KortuRequest request(call);
    SecretMask outMask(secrets);
    SecretMask errMask(secrets);
    auto emit = [quiet](const std::function<void(std::string)>& sink, std::string text) {
        if (!quiet && !text.empty())
            sink(std::move(text));
    };
    const kortu_res_t result = request.dispatchEvents([&](std::string text) { emit(C_OUT, outMask.feed(text)); },
                                                      [&](std::string text) { emit(C_ERR, errMask.feed(text)); });
    emit(C_ERR, errMask.finish());
    emit(C_OUT, outMask.finish());
    return result;
}

}  // namespace configcall
