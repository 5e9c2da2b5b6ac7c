#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "canconfiguration.h"
#include "component.h"
#include "kortu_exception.h"
#include "kortustatistic.h"
#include "lteconfiguration.h"
#include "networkconfiguration.h"
#include "roleconfiguration.h"
#include "syscommands.h"
#include "tukconfiguration.h"

// The wizard's handle on one device address: owns one client per configuration
// area (all on the remote-command service, port 5001) and offers the connection
// test and the version queries. Building it opens no connection.
class KortuSystem {
public:
    static constexpr int kServicePort = 5001;

    explicit KortuSystem(std::string host);
    ~KortuSystem();
    KortuSystem(const KortuSystem&) = delete;
    KortuSystem& operator=(const KortuSystem&) = delete;

    // The configuration clients, each bound to this facade, its address and the
    // service port; destroyed with the facade.
    SysCommands sysCommands;
    LteConfiguration lteConfiguration;
    CanConfiguration canConfiguration;
    TukConfiguration tukConfiguration;
    RoleConfiguration roleConfiguration;
    NetworkConfiguration networkConfiguration;

    // True when any byte came back for "SYS.ping", whatever the command's outcome.
    bool testConnection();
    // The service's success text, or "ERROR" when the query failed or was refused.
    std::string version(Component component);
    // "version" with all output and error text handed to `callback` as it arrives.
    kortu_res_t version(std::function<void(std::string)> callback);

    std::vector<kortu_statistic> getStatisticsSnapshot() const;
    // Duration of the newest command in the call history; -1 when it is empty.
    long getLastCommandMillis() const;

    std::string getHost() const { return host; }

private:
    std::string host;
};
