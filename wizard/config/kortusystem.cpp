/*
 * Gives the configuration clients of one device a common address and answers connection, version
 * and timing questions itself. The ping and version queries each send a command, while the
 * statistics are read from KortuRequest without naming this host.
 */
#include "kortusystem.h"

#include "kortuexec.h"
#include "korturequest.h"

// Members are built in declaration order with host last, so host_ is moved from only after the
// clients have received it. Their constructors may store `this` but not call it, as host does not
// exist yet.
KortuSystem::KortuSystem(std::string host_)
    : sysCommands(this, host_, kServicePort),
      lteConfiguration(this, host_, kServicePort),
      canConfiguration(this, host_, kServicePort),
      tukConfiguration(this, host_, kServicePort),
      roleConfiguration(this, host_, kServicePort),
      networkConfiguration(this, host_, kServicePort),
      host(std::move(host_))
{
}

KortuSystem::~KortuSystem() = default;

bool KortuSystem::testConnection()
{
    return kortu_remote_exec_m("SYS.ping", {{"-server", host}}).connected;
}

std::string KortuSystem::version(Component component)
{
    const kortu_res_t result =
        kortu_remote_exec_m("version", {{"-component", componentName(component)}, {"-server", host}});
    return result.success ? result.message : std::string("ERROR");
}

kortu_res_t KortuSystem::version(std::function<void(std::string)> callback)
{
    const char* const words[] = {"version"};
    KortuRequest request(host, kServicePort, 1, words);
    // A version poll, not a command of the user's: it stays out of the call history.
    request.setReportStatistic(false);
    kortu_res_t result = request.dispatchEvents(callback, callback);
    result.operation.clear();
    result.millis = 0;
    return result;
}

std::vector<kortu_statistic> KortuSystem::getStatisticsSnapshot() const { return KortuRequest::getStatisticsSnapshot(); }

long KortuSystem::getLastCommandMillis() const
{
    const auto history = KortuRequest::getStatisticsSnapshot();
    return history.empty() ? -1 : history.front().millis;
}
