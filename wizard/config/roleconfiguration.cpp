/*
 * Reads and installs the device's active role by remote calls. Ensuring a role compares it with
 * the active one, installs it only when they differ, probes until the device answers, then reads
 * the role back, since an answering device alone does not prove the change.
 */
#include "roleconfiguration.h"

#include <chrono>

#include "configcall.h"
#include "kortusystem.h"

namespace {

constexpr long kRoleChangeLimitSeconds = 10;

long wallClockSeconds()
{
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

}  // namespace

RoleConfiguration::RoleConfiguration(KortuSystem* system, std::string host, int port)
    : system(system), host(std::move(host)), port(port)
{
}

bool RoleConfiguration::getActiveRole(std::string& role)
{
    const kortu_res_t res = configcall::run(KortuCall("Role.get").host(host, port));
    if (res.success)
        role = res.message;
    return res.success;
}

bool RoleConfiguration::setActiveRole(std::string& role)
{
    return configcall::run(KortuCall("Role.install").host(host, port).param("-name", role)).success;
}

bool RoleConfiguration::probe()
{
    if (system)
        return system->testConnection();
    return configcall::run(KortuCall("SYS.ping").host(host, port).param("-server", host)).connected;
}

bool RoleConfiguration::ensureActiveRole(std::string& role)
{
    std::string active;
    if (!getActiveRole(active))
        return false;
    if (active == role)
        return true;
    // The install itself counts towards the limit.
    const long start = wallClockSeconds();
    if (!setActiveRole(role))
        return false;
    // The device is probed before the time is checked, so at least one probe happens even after a
    // slow install. Whole seconds are compared: a difference of 10 probes again, 11 gives up.
    while (!probe()) {
        if (wallClockSeconds() - start > kRoleChangeLimitSeconds)
            return false;
    }
    active.clear();
    return getActiveRole(active) && active == role;
}
