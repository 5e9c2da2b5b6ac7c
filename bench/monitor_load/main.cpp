// bench_monitor_load: the monitor's CPU and memory under a live solution stream.
//
// Runs the monitor's own start-up (the QML pages, display items and model of
// Zelvo_GUI, linked in) under Xvfb inside the isolated network namespace,
// against the fake solution stream program on 127.0.0.1:6001, and samples
// /proc: CPU of the whole process and of its main thread (percent of one
// core) and the resident memory. Phases, for the large setup at 20 Hz, the
// small one at 5 Hz, and the large one at 20 Hz with every epoch shown:
//   overview  180 s on the overview page, CPU per minute, RSS at 60/120/180 s
//   map        60 s with the static settings page beside the map, every
//              filter track shown on the map
//   position   60 s on the position plot page
//   filter     60 s on the filter page of the filter with the most curves
//              (its phase residuals: 40 satellites on 2 frequencies)
//
// Each configuration runs once per renderer: "auto" is the monitor's own
// choice at start-up (the software renderer where OpenGL is a software
// rasteriser, as under Xvfb), "opengl" sets the user's override
// QT_QUICK_BACKEND to an empty value: Qt Quick's OpenGL renderer whatever the
// driver.
// Each run says which renderer drew it.
//
// Usage: bench_monitor_load [--overview-s N] [--page-s N] [--configs large,small,large-all]
//                           [--renderers auto,opengl]
// (re-runs itself under scripts/isolated and xvfb-run).

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <vector>

#include "appsetup.h"
#include "filter.h"
#include "globals.h"
#include "network.h"
#include "plotBuffer.h"
#include "positionBuffer.h"
#include "tuk.h"

namespace
{

constexpr int kSettleMs = 3000; // after a page change, before measuring
constexpr int kMarkS = 60;      // overview: one CPU window and RSS mark per minute

struct Config {
    QString name;
    QString setup;
    double rateHz;
    bool everyEpoch; // status bit 0: every epoch shown, not only those 0.2 s apart
};

// The stream as the fake sends it shows every epoch more than 0.2 s after the
// last shown one (4 of 20 per second); "large-all" shows all 20.
const std::vector<Config> kConfigs = {{"large", "large", 20.0, false},
                                      {"small", "small", 5.0, false},
                                      {"large-all", "large", 20.0, true}};

QTextStream out(stdout);

// utime + stime in clock ticks of a /proc .../stat file.
qint64 cpuTicks(const QString &statPath)
{
    QFile f(statPath);
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = f.readAll();
    const int close = line.lastIndexOf(')');
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // After the command: state is field 3, utime 14, stime 15.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

double rssMb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // /proc files report no size: read until the end, not up to it.
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    return -1;
}

struct Sample {
    qint64 process = 0;
    qint64 main = 0;
    qint64 wallMs = 0;
    qint64 epochs = 0;
};

QObject *findNamed(QObject *root, const QString &name)
{
    if (!root)
        return nullptr;
    if (root->objectName() == name)
        return root;
    for (QObject *child : root->children())
        if (QObject *found = findNamed(child, name))
            return found;
    if (auto *item = qobject_cast<QQuickItem *>(root))
        for (QQuickItem *child : item->childItems())
            if (QObject *found = findNamed(child, name))
                return found;
    return nullptr;
}

// One configuration in this process: stream, monitor, phases.
class Run : public QObject
{
public:
    Run(const Config &config, int overviewS, int pageS, QQmlApplicationEngine &engine, Network &network)
        : m_config(config), m_overviewS(overviewS), m_pageS(pageS), m_engine(engine), m_network(network)
    {
        m_wall.start();
        connect(&m_network, &SolutionModel::tukUpdated, this, [this] { ++m_epochs; });
    }

    void start()
    {
        m_phaseStart = sample();
        for (int s = kMarkS; s <= m_overviewS; s += kMarkS)
            QTimer::singleShot(s * 1000, this, [this, s] { overviewMark(s); });
        if (m_overviewS % kMarkS != 0)
            QTimer::singleShot(m_overviewS * 1000, this, [this] { overviewMark(m_overviewS); });
        QTimer::singleShot(m_overviewS * 1000 + 10, this, [this] { nextPage(); });
    }

private:
    Sample sample() const
    {
        Sample s;
        s.process = cpuTicks(QStringLiteral("/proc/self/stat"));
        s.main = cpuTicks(QStringLiteral("/proc/self/task/%1/stat").arg(getpid()));
        s.wallMs = m_wall.elapsed();
        s.epochs = m_epochs;
        return s;
    }

    void report(const QString &phase, const Sample &from, const Sample &to)
    {
        const double ticksPerS = double(sysconf(_SC_CLK_TCK));
        const double seconds = double(to.wallMs - from.wallMs) / 1000.0;
        const double processPct = 100.0 * double(to.process - from.process) / ticksPerS / seconds;
        const double mainPct = 100.0 * double(to.main - from.main) / ticksPerS / seconds;
        out << QStringLiteral("RESULT %1 %2 seconds=%3 cpu_process=%4 cpu_main=%5 rss_mb=%6 shown_epochs_per_s=%7 "
                              "data_kB_per_s=%8")
                   .arg(m_config.name, phase)
                   .arg(seconds, 0, 'f', 0)
                   .arg(processPct, 0, 'f', 1)
                   .arg(mainPct, 0, 'f', 1)
                   .arg(rssMb(), 0, 'f', 0)
                   .arg(double(to.epochs - from.epochs) / seconds, 0, 'f', 1)
                   .arg(m_network.getDataRate() / 1000.0, 0, 'f', 0)
            << Qt::endl;
    }

    void overviewMark(int s)
    {
        const Sample now = sample();
        report(QStringLiteral("overview@%1s").arg(s), m_phaseStart, now);
        m_phaseStart = now;
    }

    QObject *root() const { return m_engine.rootObjects().value(0); }

    void showPage(const QString &file, int category, int section)
    {
        QObject *menu = findNamed(root(), QStringLiteral("mainMenu"));
        if (!menu)
            return;
        menu->setProperty("loadedCategoryIndex", category);
        menu->setProperty("loadedSectionIndex", section);
        menu->setProperty("pageLoaderSource", file);
    }

    // Every filter track on the map, beside a page that draws nothing per epoch.
    void showMap()
    {
        showPage(QStringLiteral("Settings.qml"), 4, 0);
        for (Tuk *tuk : m_network.getTuks())
            for (Filter *filter : tuk->filters)
                if ((filter->getParameterBitmask() & 0x1) && !filter->getPositionBuffer()->getIsVisibleInMap())
                    filter->getPositionBuffer()->changeVisibility();
    }

    // The filter whose chosen Parameter (the first it provides) has the most curves.
    void showFilter()
    {
        const Tuk *tuk = m_network.getTuks().front();
        const QStringList names = tuk->getFilterNames();
        int best = 0;
        int bestCurves = -1;
        for (int i = 0; i < names.size(); ++i) {
            const Filter *f = tuk->getFilter(names[i]);
            const QStringList provided = f ? f->getProvidedParameters() : QStringList();
            const int curves = provided.isEmpty() ? 0 : f->getPlotBuffer(provided.first()).size();
            if (curves > bestCurves) {
                best = i;
                bestCurves = curves;
            }
        }
        m_filterCurves = bestCurves;
        showPage(QStringLiteral("Filter.qml"), 2, best);
    }

    void nextPage()
    {
        struct Page {
            QString name;
            std::function<void()> show;
        };
        const std::vector<Page> pages = {
            {QStringLiteral("map"), [this] { showMap(); }},
            {QStringLiteral("position"), [this] { showPage(QStringLiteral("Position.qml"), 1, 0); }},
            {QStringLiteral("filter"), [this] { showFilter(); }},
        };
        if (m_page >= int(pages.size())) {
            QCoreApplication::exit(0);
            return;
        }
        const Page page = pages[size_t(m_page++)];
        page.show();
        QTimer::singleShot(kSettleMs, this, [this, page] {
            m_phaseStart = sample();
            QTimer::singleShot(m_pageS * 1000, this, [this, page] {
                const QString name = page.name == QLatin1String("filter")
                                         ? QStringLiteral("filter(%1_curves)").arg(m_filterCurves)
                                         : page.name;
                report(name, m_phaseStart, sample());
                nextPage();
            });
        });
    }

    Config m_config;
    int m_overviewS;
    int m_pageS;
    QQmlApplicationEngine &m_engine;
    Network &m_network;
    QElapsedTimer m_wall;
    Sample m_phaseStart;
    qint64 m_epochs = 0;
    int m_page = 0;
    int m_filterCurves = 0;
};

int runConfig(int argc, char **argv, const Config &config, const QString &renderer, int overviewS, int pageS)
{
    // A private HOME: no address table, nothing of the user's touched.
    QTemporaryDir home;
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("QMLSCENE_DEVICE");
    if (renderer == QLatin1String("opengl"))
        qputenv("QT_QUICK_BACKEND", "");
    else
        qunsetenv("QT_QUICK_BACKEND");
    QApplication app(argc, argv);
    monitorapp::configureApplication(app);
    const monitorapp::RendererChoice choice = monitorapp::chooseRenderer();

    QProcess stream;
    stream.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    stream.setStandardOutputFile(QProcess::nullDevice());
    QStringList streamArgs = {QStringLiteral("--address"), QStringLiteral("127.0.0.1"),
                              QStringLiteral("--port"),    QStringLiteral("6001"),
                              QStringLiteral("--rate"),    QString::number(config.rateHz),
                              QStringLiteral("--setup"),   config.setup,
                              QStringLiteral("--track"),   QStringLiteral("circle")};
    if (config.everyEpoch)
        streamArgs << QStringLiteral("--every-epoch-shown");
    stream.start(QCoreApplication::applicationDirPath() + QStringLiteral("/fake_solution_stream"), streamArgs);
    if (!stream.waitForStarted(5000)) {
        std::fprintf(stderr, "cannot start fake_solution_stream: %s\n", qPrintable(stream.errorString()));
        return 1;
    }
    QThread::msleep(500); // listening before the monitor dials

    // Standard output carries the results; the monitor's link lines go elsewhere.
    std::fflush(stdout);
    const int results = dup(fileno(stdout));
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    FILE *resultFile = fdopen(results, "w");
    out.setDevice(nullptr);
    QFile resultDevice;
    resultDevice.open(resultFile, QIODevice::WriteOnly | QIODevice::Unbuffered);
    out.setDevice(&resultDevice);

    int rc = 0;
    {
        Globals globals;
        Network network;
        monitorapp::registerQmlTypes();
        QQmlApplicationEngine engine;
        monitorapp::publish(engine, network, globals);
        engine.load(QUrl(QString::fromLatin1(monitorapp::kMainPage)));
        if (engine.rootObjects().isEmpty())
            return 1;
        auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
        QTimer::singleShot(2000, window, [window, choice] {
            const QSGRendererInterface *ri = window->rendererInterface();
            const bool software = ri && ri->graphicsApi() == QSGRendererInterface::Software;
            const QString how = choice.userChoice ? QStringLiteral("QT_QUICK_BACKEND set empty")
                                                  : QStringLiteral("chosen at start-up");
            out << QStringLiteral("INFO renderer=%1 (%2; probe GL_RENDERER \"%3\")")
                       .arg(software ? QStringLiteral("software") : QStringLiteral("opengl"), how,
                            choice.userChoice ? QStringLiteral("not probed") : choice.glRenderer)
                << Qt::endl;
        });
        Run run(config, overviewS, pageS, engine, network);
        run.start();
        rc = app.exec();
    }
    stream.terminate();
    stream.waitForFinished(3000);
    return rc;
}

int inside(int argc, char **argv, const QStringList &configs, const QStringList &renderers, int overviewS,
           int pageS)
{
    QCoreApplication app(argc, argv);
    out << "bench_monitor_load: monitor pages under the fake solution stream (Xvfb, isolated namespace)\n"
        << "CPU in percent of one core over each phase; RSS at its end.\n";
    auto forward = [](QProcess &child) {
        while (child.canReadLine()) {
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QLatin1String("RESULT ")) || line.startsWith(QLatin1String("INFO ")))
                out << "  " << line.mid(line.indexOf(QLatin1Char(' ')) + 1) << Qt::endl;
        }
    };
    for (const Config &config : kConfigs) {
        if (!configs.contains(config.name))
            continue;
        for (const QString &renderer : renderers) {
            out << "\n"
                << config.name << ": " << config.setup << " setup at " << config.rateHz << " Hz"
                << (config.everyEpoch ? ", every epoch shown (status bit 0)" : "") << ", renderer " << renderer
                << Qt::endl;
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--run"), config.name, QStringLiteral("--renderer"), renderer,
                         QStringLiteral("--overview-s"), QString::number(overviewS), QStringLiteral("--page-s"),
                         QString::number(pageS)});
            child.waitForStarted();
            while (child.state() != QProcess::NotRunning) {
                child.waitForReadyRead(1000);
                forward(child);
            }
            forward(child);
            if (child.exitCode() != 0)
                out << "  (run ended with code " << child.exitCode() << ")" << Qt::endl;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    auto value = [&](const QString &name, const QString &fallback) {
        const int i = args.indexOf(name);
        return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
    };
    const int overviewS = value(QStringLiteral("--overview-s"), QStringLiteral("180")).toInt();
    const int pageS = value(QStringLiteral("--page-s"), QStringLiteral("60")).toInt();

    const int run = args.indexOf(QStringLiteral("--run"));
    if (run >= 0 && run + 1 < args.size()) {
        const QString renderer = value(QStringLiteral("--renderer"), QStringLiteral("auto"));
        for (const Config &c : kConfigs)
            if (c.name == args[run + 1])
                return runConfig(argc, argv, c, renderer, overviewS, pageS);
        return 2;
    }
    if (args.contains(QStringLiteral("--inside"))) {
        const QStringList configs =
            value(QStringLiteral("--configs"), QStringLiteral("large,small,large-all")).split(QLatin1Char(','));
        const QStringList renderers =
            value(QStringLiteral("--renderers"), QStringLiteral("auto,opengl")).split(QLatin1Char(','));
        return inside(argc, argv, configs, renderers, overviewS, pageS);
    }

    // Not yet isolated: run again inside a fresh namespace, under Xvfb.
    std::vector<QByteArray> storage = {QByteArrayLiteral(ZELVO_SOURCE_DIR "/scripts/isolated"),
                                       QByteArrayLiteral("xvfb-run"),
                                       QByteArrayLiteral("-a"),
                                       QByteArrayLiteral("-s"),
                                       QByteArrayLiteral("-screen 0 1400x900x24"),
                                       QFile::encodeName(QString::fromLocal8Bit(argv[0])),
                                       QByteArrayLiteral("--inside")};
    for (const QString &a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char *> argvOut;
    for (QByteArray &b : storage)
        argvOut.push_back(b.data());
    argvOut.push_back(nullptr);
    execv(argvOut[0], argvOut.data());
    std::perror("bench_monitor_load: cannot run scripts/isolated");
    return 1;
}
