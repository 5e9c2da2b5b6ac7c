#include "configcall.h"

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
    for (const std::string& secret : secrets) {
        if (secret.empty())
            continue;
        std::string::size_type pos = 0;
        while ((pos = text.find(secret, pos)) != std::string::npos) {
            text.replace(pos, secret.size(), kMask);
            pos += std::char_traits<char>::length(kMask);
        }
    }
    return text;
}

kortu_res_t runSecret(KortuCall call, const std::vector<std::string>& secrets, bool quiet)
{
    // The request engine masks secrets in the call history itself; what the
    // service echoes is masked here before it reaches the terminal.
    KortuRequest request(call);
    auto out = [&](std::string text) {
        if (!quiet)
            C_OUT(redact(std::move(text), secrets));
    };
    auto err = [&](std::string text) {
        if (!quiet)
            C_ERR(redact(std::move(text), secrets));
    };
    return request.dispatchEvents(out, err);
}

}  // namespace configcall
