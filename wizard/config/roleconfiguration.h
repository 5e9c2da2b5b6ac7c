#pragma once

#include <string>

class KortuSystem;

class RoleConfiguration {
public:
    RoleConfiguration(KortuSystem* system, std::string host, int port);
    virtual ~RoleConfiguration() = default;

    bool getActiveRole(std::string& role);
    bool setActiveRole(std::string& role);
    // Installs the role unless it is active already and waits (about 10 s at
    // most) for the device to answer again; true when the role is then active.
    bool ensureActiveRole(std::string& role);

private:
    bool probe();

    KortuSystem* const system;
    const std::string host;
    const int port;
};
