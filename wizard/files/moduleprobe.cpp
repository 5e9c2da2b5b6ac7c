#include "moduleprobe.h"

#include "kortusystem.h"
#include "tukconfiguration.h"

ModuleProbe kortuModuleProbe()
{
    return [](const QString& host) {
        KortuSystem system(host.toStdString());
        if (!system.testConnection())
            return ModuleProbeResult::Unreachable;
        // Only the success counts; the module's file itself is not kept.
        TukConfiguration tuk(&system, system.getHost(), KortuSystem::kServicePort);
        return tuk.readConfigFile(std::string()) ? ModuleProbeResult::OptionFileServed
                                                 : ModuleProbeResult::Answered;
    };
}
