/*
 * Wraps the device's system calls: update channel, updates, throttle flags, temperature and
 * restart. The two updates hand the caller's output callback to the dispatch and return its
 * result, while the numeric reads parse the reply text and report success as a bool.
 */
#include "syscommands.h"

#include "configcall.h"
#include "wirenumbers.h"

#include <limits>

const std::string SysCommands::QX_AUTOMOTIVE_STABLE = "qx-automotive-stable";
const std::string SysCommands::QX_AUTOMOTIVE_UNSTABLE = "qx-automotive-unstable";

SysCommands::SysCommands(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

kortu_res_t SysCommands::subscribeUpdateChannel(std::string channel)
{
    return configcall::run(KortuCall("SYS.subscribe").host(host, port).param("-branch", channel));
}

kortu_res_t SysCommands::update(std::function<void(std::string)> output)
{
    return KortuCall("SYS.update").host(host, port).dispatch(output);
}

kortu_res_t SysCommands::updateSideload(std::string path, std::function<void(std::string)> output)
{
    return KortuCall("Server.installUpdate").host(host, port).param("-rupdate", path).dispatch(output);
}

bool SysCommands::getThrottled(int& flags)
{
    const kortu_res_t res = configcall::run(KortuCall("SYS.throttled").host(host, port));
    // Flags, so "0x" hexadecimal is taken as well as decimal digits; the
    // reply's line end closes the number.
    std::uint64_t value = 0;
    // The bound passed is the largest int, which the narrowing cast below relies on. A text that
    // does not parse returns early and leaves flags as they were.
    if (!wirenum::readUnsignedLine(res.message, std::uint64_t(std::numeric_limits<int>::max()), value))
        return false;
    flags = static_cast<int>(value);
    return res.success;
}

bool SysCommands::getPiJunctionTempCelsius(double& celsius)
{
    const kortu_res_t res = configcall::run(KortuCall("SYS.temperature").host(host, port));
    double value = 0;
    // The reply is parsed into a local first, so a text that is no number leaves celsius
    // unchanged.
    if (!wirenum::readDecimal(res.message, value))
        return false;
    celsius = value;
    return res.success;
}

bool SysCommands::restart(RestartMode_t mode)
{
    return configcall::run(
               KortuCall("SYS.restart").host(host, port).param("-mode", wirenum::formatSigned(static_cast<int>(mode))))
        .success;
}
