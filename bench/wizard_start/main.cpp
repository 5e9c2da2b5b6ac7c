// bench_wizard_start: the wizard's start-up and its page switches, with the
// fake module and station answering on loopback addresses.
//
//   bench_wizard_start [runs]     default 15 start-ups
//   bench_wizard_start --child    (child) one start-up as the program does it,
//                                 prints "first-frame" when the start page's
//                                 first frame is on screen
//
// Start-up: time from starting the child process to its "first-frame" line,
// i.e. process start, the program's start-up steps (types, update check
// without a maintenance tool, window and start page) and the first frame.
// Page switch: in this process, the time from setting the loader's source to
// the first frame of the new page, for every ordered pair of distinct pages
// of the page table that exist (a page to itself when only one exists),
// after a first visit of every page (reported on its own).
// Run inside scripts/isolated, under Xvfb (xvfb-run -a) or with
// QT_QPA_PLATFORM=offscreen.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "appsetup.h"
#include "fake_device.h"
#include "fake_module.h"

namespace {

const QStringList kPages = {
    "SelectionPage1.qml", "SelectionPage2_KORTU_WiFi_4G.qml", "SelectionPage3_KORTU_Att_Dim.qml",
    "SelectionPage4_KORTU_Antenna.qml", "SelectionPage5_KORTU_Rover_Dim.qml", "SelectionPage6_KORTU_RTCMStream.qml",
    "SelectionPage7_KORTU_Apriori.qml", "SelectionPage8_KORTU_Start_TUK.qml", "SelectionPage2_RTCM_WiFi_4G.qml",
    "SelectionPage3_RTCM_Antenna.qml", "SelectionPage4_RTCM_Calib_Modus.qml", "SelectionPage5_RTCM_Start_Calib.qml",
    "SelectionPage2_Updates.qml", "SelectionPage2_POST_Att_Dim.qml", "SelectionPage3_POST_LoadUBX.qml",
    "SelectionPage4_POST_Rover_Dim.qml", "SelectionPage5_POST_Apriori.qml", "SelectionPage6_POST_Start_TUK.qml"};

struct Peer {
    explicit Peer(const char* address) : service(address, 5001) { service.setHandler(device.handler()); }
    fake::FakeDevice device;
    fake::FakeModule service;
};

// One start-up as main() does it, reporting its first frame.
int child(int argc, char** argv)
{
    QElapsedTimer phase;
    phase.start();
    const bool phases = qEnvironmentVariableIsSet("BENCH_PHASES");
    auto mark = [&](const char* what) {
        if (phases)
            std::fprintf(stderr, "%8.1f ms %s\n", phase.nsecsElapsed() / 1e6, what);
    };
    QApplication app(argc, argv);
    mark("application");
    wizardapp::configureApplication(app);
    wizardapp::registerTypes();
    QProcess updateCheck;
    if (wizardapp::checkForUpdates(updateCheck, QCoreApplication::applicationDirPath()) !=
        wizardapp::UpdateOutcome::LoadPages)
        return 2;
    mark("types, update check");
    QQmlApplicationEngine engine;
    engine.load(QUrl(QString::fromLatin1(wizardapp::kMainPage)));
    mark("window and start page loaded");
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        return 1;
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&app, &mark] {
        mark("first frame");
        std::printf("first-frame\n");
        std::fflush(stdout);
        app.quit();
    });
    QTimer::singleShot(20000, &app, [&app] { app.exit(3); });
    return app.exec();
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void writeTable(const QString& home)
{
    const QString configs = home + "/Documents/ZelvoWizardAppData/configs";
    QDir().mkpath(configs);
    QFile table(configs + "/ip_table.conf");
    table.open(QIODevice::WriteOnly);
    table.write("IP_KORTU_module      =127.0.0.2\nIP_rtcm_station      =127.0.0.3\n \n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--child") == 0)
        return child(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 15;

    // A private HOME with the address table naming the fakes.
    QTemporaryDir home;
    writeTable(home.path());
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toLocal8Bit());

    Peer module("127.0.0.2"), station("127.0.0.3");
    if (!module.service.start() || !station.service.start()) {
        std::fprintf(stderr, "cannot start the fake devices (run inside scripts/isolated)\n");
        return 1;
    }

    QApplication app(argc, argv);
    std::printf("platform: %s, Qt Quick backend: %s\n", qPrintable(QGuiApplication::platformName()),
                qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") ? "default"
                                                                : qgetenv("QT_QUICK_BACKEND").constData());

    // --- start-up ----------------------------------------------------------------
    std::vector<double> startMs;
    for (int i = 0; i < runs; ++i) {
        QProcess proc;
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        t.start();
        proc.start(QCoreApplication::applicationFilePath(), {"--child"});
        bool seen = false;
        while (!seen && proc.waitForReadyRead(20000)) {
            while (proc.canReadLine())
                if (proc.readLine().startsWith("first-frame"))
                    seen = true;
        }
        const double ms = t.nsecsElapsed() / 1e6;
        proc.waitForFinished(5000);
        if (!seen) {
            std::fprintf(stderr, "start-up %d: no first frame\n", i);
            return 1;
        }
        startMs.push_back(ms);
    }
    std::printf("start-up to the start page's first frame, %d runs: median %.1f ms, worst %.1f ms, best %.1f ms "
                "(budget 1000 ms)\n",
                runs, median(startMs), *std::max_element(startMs.begin(), startMs.end()),
                *std::min_element(startMs.begin(), startMs.end()));

    // --- page switches -------------------------------------------------------------
    wizardapp::configureApplication(app);
    wizardapp::registerTypes();
    QStringList pages;
    for (const QString& p : kPages)
        if (QFile::exists(":/" + p))
            pages << p;
    QQmlApplicationEngine engine;
    engine.setInitialProperties({{"firstPage", pages.first()}});
    engine.load(QUrl(QString::fromLatin1(wizardapp::kMainPage)));
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
    QObject* loader = window ? window->findChild<QObject*>("dialLoader") : nullptr;
    if (!loader)
        return 1;

    auto show = [&](const QString& page) -> double {
        QEventLoop loop;
        auto c = QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        QElapsedTimer t;
        t.start();
        loader->setProperty("source", page.isEmpty() ? QUrl() : QUrl("qrc:/" + page));
        window->update();
        loop.exec();
        QObject::disconnect(c);
        return t.nsecsElapsed() / 1e6;
    };
    // First visit of each page: its documents are compiled (or read from the
    // disk cache of an earlier start) and its types loaded.
    std::vector<double> firstMs;
    for (const QString& p : pages) {
        show(QString());
        firstMs.push_back(show(p));
    }
    std::printf("first visit of each page, %d pages: median %.1f ms, worst %.1f ms\n", int(pages.size()),
                median(firstMs), *std::max_element(firstMs.begin(), firstMs.end()));
    show(pages.first());
    std::vector<double> switchMs;
    QString worstPair;
    double worst = -1;
    for (const QString& from : pages) {
        for (const QString& to : pages) {
            if (from == to && pages.size() > 1)
                continue;
            show(from);
            // The same source again would not reload: leave the page first.
            if (from == to)
                show(QString());
            const double ms = show(to);
            switchMs.push_back(ms);
            if (ms > worst) {
                worst = ms;
                worstPair = from + " -> " + to;
            }
        }
    }
    std::printf("page switch to the new page's first frame, %zu switches among %d pages: median %.1f ms, worst "
                "%.1f ms (%s) (budget 150 ms)\n",
                switchMs.size(), int(pages.size()), median(switchMs), worst, qPrintable(worstPair));
    std::printf("pages: %s\n", qPrintable(pages.join(", ")));
    return 0;
}
