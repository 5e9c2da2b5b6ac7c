/*
 * Declares the interface for a device's update, health and restart calls, each addressed by the
 * host and port given at construction.
 */
#pragma once

#include <functional>
#include <string>

#include "kortucall.h"

class KortuSystem;

enum RestartMode_t : int { RESTART_REBOOT = 0 };

class SysCommands {
public:
    static const std::string QX_AUTOMOTIVE_STABLE;
    static const std::string QX_AUTOMOTIVE_UNSTABLE;

    SysCommands(KortuSystem* system, std::string host, int port);

    kortu_res_t subscribeUpdateChannel(std::string channel);
    kortu_res_t update(std::function<void(std::string)> output);
    kortu_res_t updateSideload(std::string path, std::function<void(std::string)> output);
    bool getThrottled(int& flags);
    bool getPiJunctionTempCelsius(double& celsius);
    bool restart(RestartMode_t mode);

private:
    /* None of the methods reads this pointer; the attribute silences the compiler's warning about
       an unused private field. */
    [[maybe_unused]] KortuSystem* const system;
    const std::string host;
    const int port;
};
