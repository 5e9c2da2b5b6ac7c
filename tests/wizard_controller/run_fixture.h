#pragma once
// A module on one loopback address for the run tests: the fake
// remote-command service with its stateful device on port 5001 and the fake
// keyword command server on port 6010, the data folder's option file, and an
// application folder with the stand-in monitor program.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

#include <sys/resource.h>

#include "fake_device.h"
#include "fake_keyword_server.h"
#include "fake_module.h"
#include "korturequest.h"
#include "network.h"

namespace runfix {

inline QString dataFolder()
{
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first() + "/ZelvoWizardAppData";
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// An option file with credentials in it and bytes that are not UTF-8.
inline QByteArray optionFileBytes()
{
    return QByteArray("# option file\r\n"
                      "-rover input = ntrip://CasterUser:s3cretPW@caster.example:2101/MOUNT\r\n"
                      "-comment = caf\xE9 \xFF\xFE end\n"
                      "-last = no line end");
}

// While it lives, a transfer that brings nothing for 4 s ends: short enough
// to wait out in a test, long enough for a loaded machine's healthy files.
struct ShortTransferBound {
    ShortTransferBound() { KortuRequest::setTransferIdleTimeoutMillis(4000); }
    ~ShortTransferBound() { KortuRequest::setTransferIdleTimeoutMillis(30000); }
};

// While it lives, no file of this process grows past `bytes`: a write past
// that fails (EFBIG, SIGXFSZ ignored) as on a full disk, without needing a
// small file system that an unprivileged test cannot mount.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limited = m_old;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit m_old{};
    void (*m_handler)(int) = SIG_DFL;
};

struct Module {
    explicit Module(const char *address) : address(address) {}

    bool start(bool service = true, bool keywordServer = true)
    {
        if (service) {
            module = std::make_unique<fake::FakeModule>(address.toStdString(), 5001);
            module->setHandler(device.handler());
            if (!module->start())
                return false;
        }
        if (keywordServer) {
            keyword = std::make_unique<fake::FakeKeywordServer>(address.toStdString(), 6010);
            if (!keyword->start())
                return false;
        }
        return appDir.isValid() && QDir().mkpath(appDir.path() + "/bin") &&
               QFile::copy(qEnvironmentVariable("ZELVO_SOURCE_DIR") + "/tests/fakes/stubs/monitor_stub.sh",
                           appDir.path() + "/bin/Zelvo_GUI.App") &&
               QFile::setPermissions(appDir.path() + "/bin/Zelvo_GUI.App",
                                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    NetworkOptions options(int idleMs = 20000) const
    {
        NetworkOptions o;
        o.applicationDir = appDir.path();
        o.downloadIdleMs = idleMs;
        return o;
    }

    std::unique_ptr<Network> network(int idleMs = 20000) const
    {
        auto n = std::make_unique<Network>(options(idleMs));
        n->set_KORTU_ip(address);
        n->set_RTCM_ip(address);
        return n;
    }

    // Operations the service received, in order.
    QStringList operations() const
    {
        QStringList ops;
        if (module) {
            for (const fake::Request &r : module->requests()) {
                QString line = QString::fromStdString(r.operation());
                for (const std::string &o : r.options())
                    line += " " + QString::fromStdString(o);
                ops << line;
            }
        }
        return ops;
    }

    QStringList keywordCommands() const
    {
        QStringList lines;
        if (keyword) {
            for (const std::string &l : keyword->commandLines())
                lines << QString::fromStdString(l);
        }
        return lines;
    }

    QString monitorLog() const { return QString::fromUtf8(readFile(appDir.path() + "/monitor.log")); }

    QString address;
    fake::FakeDevice device;
    std::unique_ptr<fake::FakeModule> module;
    std::unique_ptr<fake::FakeKeywordServer> keyword;
    QTemporaryDir appDir;
};

}  // namespace runfix
