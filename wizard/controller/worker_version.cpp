// The status line's checks: the positioning software's version with the
// module's navigation mode, and the reference station's navigation mode.

#include "worker.h"

#include <QDebug>

#include "kortusystem.h"

namespace {

constexpr int kVersionMaxChars = 50;

QString navigationModeText(KortuSystem &system)
{
    // A read that failed, or an answer that names no mode, is said as such:
    // never as a mode.
    auto mode = TukConfiguration::navigation_mode_t(-1);
    if (!system.tukConfiguration.getNavigationMode(mode))
        return QStringLiteral("(Nav-Mode: n/a: no readable answer)");
    return QStringLiteral("(Nav-Mode: ") + QString::fromStdString(TukConfiguration::navigationModeToString(mode)) +
           QLatin1Char(')');
}

}  // namespace

void Worker::get_TUKversion()
{
    {
        KortuSystem system(property("ip_module").toString().toStdString());
        if (!system.testConnection()) {
            qDebug() << "TCP connection failed";
            emit tcpconnectionTUKVersionFailed();
        } else {
            QString version = QString::fromStdString(system.version(TUK_1D_RTCM));
            if (version == QLatin1String("ERROR") || version.size() > kVersionMaxChars)
                version = QStringLiteral("N/A");
            emit gotTUKVersionOutput(version, navigationModeText(system));
        }
    }
    emit finished();
}

void Worker::get_RTCMConn()
{
    {
        KortuSystem system(property("ip_module").toString().toStdString());
        if (!system.testConnection()) {
            qDebug() << "TCP connection to RTCM failed";
            emit tcpconnectionRTCMFailed();
        } else {
            emit gotRTCMConnection(navigationModeText(system));
        }
    }
    emit finished();
}
