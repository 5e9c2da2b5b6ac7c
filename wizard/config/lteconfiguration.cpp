/*
 * Reads and writes the mobile network settings of one device and queries the state of its service.
 * Reads go key by key through getLteConf, which keeps secrets out of the echo and registers them
 * for masking. The write sends all five fields in one command, so a single result covers them.
 */
#include "lteconfiguration.h"

#include "configcall.h"
#include "secrets.h"
#include "wirenumbers.h"

namespace {

bool isSecretKey(const std::string& key)
{
    return key == "isppw" || key == "pin";
}

}  // namespace

LteConfiguration::LteConfiguration(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

int LteConfiguration::getLastStatus()
{
    const kortu_res_t res = configcall::run(KortuCall("LTE.service.state").host(host, port));
    // Tested before the text is compared: a failed call gives 3 even if its message reads
    // "FAILED".
    if (!res.success)
        return 3;
    if (res.message == "CONNECTED")
        return 0;
    if (res.message == "FAILED")
        return 1;
    if (res.message == "LTE_NOT_READY")
        return 2;
    return 3;
}

int LteConfiguration::getReception()
{
    const kortu_res_t res = configcall::run(KortuCall("LTE.service.reception").host(host, port));
    std::int32_t level = -1;
    if (!res.success || !wirenum::readInt32(res.message, level))
        return -1;
    return level;
}

std::string LteConfiguration::getLteConf(std::string key)
{
    KortuCall call = KortuCall("LTE.config.read").host(host, port).param("-get", key);
    const bool secret = isSecretKey(key);
    const kortu_res_t res = secret ? configcall::runQuiet(call) : configcall::run(call);
    // Only a successful reply is the secret itself; registering a failure text would mask ordinary
    // words later.
    if (secret && res.success)
        secrets::add(res.message);
    ok = ok && res.success;
    return res.message;
}

bool LteConfiguration::getLteConfiguration(LteConfiguration_t& config)
{
    std::vector<std::pair<std::string, std::string>> unread;
    return getLteConfiguration(config, unread);
}

bool LteConfiguration::getLteConfiguration(LteConfiguration_t& config,
                                           std::vector<std::pair<std::string, std::string>>& unread)
{
    unread.clear();
    bool result = true;
    const std::pair<const char*, std::string*> fields[] = {{"apn", &config.apn},
                                                           {"dial", &config.dial},
                                                           {"user", &config.user},
                                                           {"isppw", &config.isppw},
                                                           {"pin", &config.pin}};
    for (const auto& [key, field] : fields) {
        // Reset for each key, so a failure is charged to the key it belongs to. After the loop ok
        // speaks only for "pin"; the overall outcome is in result.
        ok = true;
        *field = getLteConf(key);
        if (ok)
            continue;
        // The field still holds the failure text here, so it has to be copied before the clear.
        unread.emplace_back(key, *field);
        field->clear();
        // The address tells which field this is. If only "user" fails, unread gets one entry and
        // the result stays true.
        if (field == &config.apn || field == &config.dial)
            result = false;
    }
    return result;
}

bool LteConfiguration::setLteConfiguration(LteConfiguration_t& config)
{
    KortuCall call = KortuCall("LTE.config")
                         .host(host, port)
                         .param("-apn", config.apn)
                         .param("-dial", config.dial)
                         .param("-user", config.user)
                         .param("-isppw", config.isppw)
                         .param("-pin", config.pin);
    const kortu_res_t res = configcall::run(call);
    // A success also wipes the words of an earlier failure. The message is masked because it may
    // repeat the password or PIN just sent.
    writeFailure = res.success ? std::string() : secrets::mask(res.message);
    return res.success;
}

bool LteConfiguration::restart()
{
    return configcall::run(KortuCall("LTE.restart").host(host, port)).success;
}
