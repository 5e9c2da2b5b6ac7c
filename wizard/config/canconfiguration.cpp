/*
 * Reads and writes the CAN settings of one device as key and value texts, one remote command per
 * key. The composite reads fetch the texts first, convert them, and keep the raw texts in the
 * record. The composite writes turn the record back into an ordered key list for writeInOrder,
 * which stops at the first refusal and uses those raw texts to undo. A record that was never read
 * therefore has nothing to go back to. The member ok gathers outcomes: a composite read resets it,
 * the other commands can only lower it.
 */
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
    // Any other text, an empty one or "ON" included, counts as off.
    return reply == "on" || reply == "true";
}

bool toU32(const std::string& text, std::uint32_t& out)
{
    std::uint64_t v = 0;
    // On failure `out` is left alone, so a record field keeps the 0 of its initialiser. The limit
    // passed here is what makes the narrowing cast below lossless.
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
    // After a failed command the returned text is the failure message, so a caller must look at
    // repliesOk() before taking it for a value.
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
    // All three commands have been sent by now, and one failure among them is enough to leave the
    // caller's record untouched.
    if (!ok)
        return false;
    CanSolutionConfiguration_t read;
    read.readTexts = {{"rateLimit", rate}, {"addressOffset", offset}, {"solutionMask", mask}};
    // Each text is converted in its own statement, not in one && chain, so a bad one does not stop
    // the others. With a rate of "250" and an offset of "none" the record gets 250, an offset of 0
    // marked not known, and the call returns false.
    read.rateLimitKnown = toU32(rate, read.solutionRateLimit);
    read.addressOffsetKnown = toU32(offset, read.canAddressOffset);
    read.enabledPacketsKnown = toU64(mask, read.enabledPackets);
    config = read;
    return read.rateLimitKnown && read.addressOffsetKnown && read.enabledPacketsKnown;
}

bool CanConfiguration::writeInOrder(const KeyValues& writes, const std::map<std::string, std::string>& before)
{
    stop = CanWriteStop{};
    std::vector<std::string> written;
    for (const auto& [key, value] : writes) {
        // Sent directly and not through setSolutionConf, because the reason and the connected flag
        // are needed when the key is refused.
        const kortu_res_t res =
            configcall::run(KortuCall(kSolution).host(host, port).param("-set", key).param("-value", value));
        if (res.success) {
            written.push_back(key);
            continue;
        }
        // Going on would leave the device with part of this change and part
        // of the old settings; putting back the keys already written (the
        // last first) leaves it as it was.
        ok = false;
        stop.key = key;
        stop.reason = res.message;
        stop.answered = res.connected;
        // A device that did not answer is not asked again: each put back
        // would wait its whole bound.
        for (auto it = written.rbegin(); it != written.rend(); ++it) {
            const auto earlier = before.find(*it);
            // The command is sent only if both tests before it hold; a key without an earlier text
            // goes straight to notPutBack. If busSpeed and termination were written and
            // operatingMode is refused, termination is put back first, then busSpeed. Inserting at
            // the front still lists them in the order they were written.
            if (stop.answered && earlier != before.end() && setSolutionConf(*it, earlier->second))
                stop.putBack.insert(stop.putBack.begin(), *it);
            else
                stop.notPutBack.insert(stop.notPutBack.begin(), *it);
        }
        return false;
    }
    return true;
}

bool CanConfiguration::setSolutionConfiguration(CanSolutionConfiguration_t& config)
{
    // With no field known the list stays empty, and writeInOrder returns true without sending a
    // command.
    KeyValues writes;
    if (config.rateLimitKnown)
        writes.emplace_back("rateLimit", wirenum::formatUnsigned(config.solutionRateLimit));
    // The digits follow the field's width: 8 for 32 bits, so 256 goes out as "0x00000100", and 16
    // for the 64-bit mask.
    if (config.addressOffsetKnown)
        writes.emplace_back("addressOffset", n2hexstr(config.canAddressOffset, 8));
    if (config.enabledPacketsKnown)
        writes.emplace_back("solutionMask", n2hexstr(config.enabledPackets, 16));
    return writeInOrder(writes, config.readTexts);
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
        read.readTexts = {{"busSpeed", speed},       {"termination", termination}, {"operatingMode", mode},
                          {"outputEnable", output}, {"idMask", idMask},           {"idTag", idTag}};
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
    KeyValues writes;
    if (config.busSpeedKnown)
        writes.emplace_back("busSpeed", wirenum::formatUnsigned(config.busSpeed));
    // The two switches have no known flag, so they are in the list for every write.
    writes.emplace_back("termination", config.terminationEnabled ? "on" : "off");
    if (config.busModeKnown)
        writes.emplace_back("operatingMode", wirenum::formatUnsigned(config.busMode));
    writes.emplace_back("outputEnable", config.outputEnable ? "on" : "off");
    if (config.idMaskKnown)
        writes.emplace_back("idMask", n2hexstr(config.idMask, 16));
    if (config.idTagKnown)
        writes.emplace_back("idTag", n2hexstr(config.idTag, 16));
    // When bigEndian is set the keys are still written and stay written; the result is false, yet
    // lastWriteStop().key is empty.
    const bool written = writeInOrder(writes, config.readTexts);
    // The device knows only one byte order; a big-endian request cannot be honoured.
    return written && !config.bigEndian;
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
    // The same command as in getCanStatus, with the item parameter added.
    const kortu_res_t res = configcall::run(KortuCall("CAN.getStatus").host(host, port).param("-item", "ALL"));
    text = res.success ? res.message : "ERROR";
    ok = ok && res.success;
    return res.success;
}
