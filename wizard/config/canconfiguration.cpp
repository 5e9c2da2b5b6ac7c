#include "canconfiguration.h"

#include <limits>

#include "configcall.h"
#include "wirenumbers.h"

namespace {

const char* const kSolution = "CAN.config.solution";
constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

// The device writes "on"; older replies say "true".
bool isOn(const std::string& reply)
{
    return reply == "on" || reply == "true";
}

bool toU32(const std::string& text, std::uint32_t& out)
{
    std::uint64_t v = 0;
    if (!wirenum::readUnsigned(text, kMaxU32, v))
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

bool toU64(const std::string& text, std::uint64_t& out)
{
    return wirenum::readUnsigned(text, kMaxU64, out);
}

}  // namespace

std::string n2hexstr(std::uint64_t value, int digits)
{
    return wirenum::hexDigits(value, digits);
}

CanConfiguration::CanConfiguration(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

std::string CanConfiguration::getSolutionConf(std::string key)
{
    const kortu_res_t res = configcall::run(KortuCall(kSolution).host(host, port).param("-get", key));
    ok = ok && res.success;
    return res.message;
}

bool CanConfiguration::setSolutionConf(std::string key, std::string value)
{
    const kortu_res_t res =
        configcall::run(KortuCall(kSolution).host(host, port).param("-set", key).param("-value", value));
    ok = ok && res.success;
    return res.success;
}

bool CanConfiguration::getSolutionConfiguration(CanSolutionConfiguration_t& config)
{
    ok = true;
    const std::string rate = getSolutionConf("rateLimit");
    const std::string offset = getSolutionConf("addressOffset");
    const std::string mask = getSolutionConf("solutionMask");
    if (!ok)
        return false;
    CanSolutionConfiguration_t read;
    read.rateLimitKnown = toU32(rate, read.solutionRateLimit);
    read.addressOffsetKnown = toU32(offset, read.canAddressOffset);
    read.enabledPacketsKnown = toU64(mask, read.enabledPackets);
    config = read;
    return read.rateLimitKnown && read.addressOffsetKnown && read.enabledPacketsKnown;
}

bool CanConfiguration::setSolutionConfiguration(CanSolutionConfiguration_t& config)
{
    bool result = true;
    if (config.rateLimitKnown)
        result = setSolutionConf("rateLimit", wirenum::formatUnsigned(config.solutionRateLimit)) && result;
    if (config.addressOffsetKnown)
        result = setSolutionConf("addressOffset", n2hexstr(config.canAddressOffset, 8)) && result;
    if (config.enabledPacketsKnown)
        result = setSolutionConf("solutionMask", n2hexstr(config.enabledPackets, 16)) && result;
    return result;
}

bool CanConfiguration::getBusConfiguration(CanBusConfiguration_t& config)
{
    ok = true;
    const std::string speed = getSolutionConf("busSpeed");
    const std::string termination = getSolutionConf("termination");
    const std::string mode = getSolutionConf("operatingMode");
    const std::string output = getSolutionConf("outputEnable");
    const std::string idMask = getSolutionConf("idMask");
    const std::string idTag = getSolutionConf("idTag");
    CanBusConfiguration_t read;  // all zero or false: the record on any failed read
    if (ok) {
        read.terminationEnabled = isOn(termination);
        read.bigEndian = false;
        read.outputEnable = isOn(output);
        read.busSpeedKnown = toU32(speed, read.busSpeed);
        read.busModeKnown = toU32(mode, read.busMode);
        read.idMaskKnown = toU64(idMask, read.idMask);
        read.idTagKnown = toU64(idTag, read.idTag);
    }
    config = read;
    return ok && read.busSpeedKnown && read.busModeKnown && read.idMaskKnown && read.idTagKnown;
}

bool CanConfiguration::setBusConfiguration(CanBusConfiguration_t& config)
{
    bool result = true;
    if (config.busSpeedKnown)
        result = setSolutionConf("busSpeed", wirenum::formatUnsigned(config.busSpeed)) && result;
    result = setSolutionConf("termination", config.terminationEnabled ? "on" : "off") && result;
    if (config.busModeKnown)
        result = setSolutionConf("operatingMode", wirenum::formatUnsigned(config.busMode)) && result;
    result = setSolutionConf("outputEnable", config.outputEnable ? "on" : "off") && result;
    if (config.idMaskKnown)
        result = setSolutionConf("idMask", n2hexstr(config.idMask, 16)) && result;
    if (config.idTagKnown)
        result = setSolutionConf("idTag", n2hexstr(config.idTag, 16)) && result;
    // The device knows only one byte order; a big-endian request cannot be honoured.
    return result && !config.bigEndian;
}

bool CanConfiguration::getCanStatus(std::string& text)
{
    const kortu_res_t res = configcall::run(KortuCall("CAN.getStatus").host(host, port));
    text = res.success ? res.message : "ERROR";
    ok = ok && res.success;
    return res.success;
}

bool CanConfiguration::getCanOverview(std::string& text)
{
    const kortu_res_t res = configcall::run(KortuCall("CAN.getStatus").host(host, port).param("-item", "ALL"));
    text = res.success ? res.message : "ERROR";
    ok = ok && res.success;
    return res.success;
}
