// End to end: the built monitor program, started as the wizard starts it,
// against a fake solution stream on 127.0.0.1:6001, under Xvfb. Its window
// is grabbed from the screen and its overview values are compared with a
// reference rendering of the same pages whose texts are checked against the
// values that were sent.

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QtTest>

#include <cmath>
#include <memory>

#include "appsetup.h"
#include "monitorfixture.h"
#include "network.h"
#include "zelvo.h"

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 750;
const QColor kFixedColour("#3af144");
// What start-up chose in this process, before any window (see main).
monitorapp::RendererChoice startChoice;

bool near(QRgb a, const QColor& b, int tolerance)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// Pixels of `rect` that differ clearly between the two images.
int differingPixels(const QImage& a, const QImage& b, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d > 40)
                ++n;
        }
    }
    return n;
}

int brightPixels(const QImage& image, const QRect& rect)
{
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if (qGray(image.pixel(x, y)) > 200)
                ++n;
    return n;
}

}  // namespace

class TestMonitorProgram : public QObject {
    Q_OBJECT

    FakeStream stream;
    std::vector<solstream::SolutionEpoch> sent;

    void sendAll()
    {
        for (const auto& e : sent)
            stream.send(solstream::solutionFrame(e));
    }

    QImage grabScreen() const
    {
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, 0, 0, kWindowWidth, kWindowHeight)
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }

    // The header's RTK light: centre at half the width + 17, mid-height.
    static QPoint rtkLight() { return QPoint(kWindowWidth / 2 + 17, 15); }

private slots:
    void initTestCase()
    {
        warnings::install();
        QVERIFY(stream.listen(QHostAddress::LocalHost, Network::kSolutionPort));
        for (int i = 0; i < 3; ++i)
            sent.push_back(testEpoch(i));
    }

    void softwareRasterisersAreKnown_data()
    {
        QTest::addColumn<QString>("glRenderer");
        QTest::addColumn<bool>("software");
        QTest::newRow("llvmpipe") << "llvmpipe (LLVM 15.0.6, 256 bits)" << true;
        QTest::newRow("softpipe") << "softpipe" << true;
        QTest::newRow("swrast") << "Software Rasterizer" << true;
        QTest::newRow("hardware") << "Mesa Intel(R) UHD Graphics 620 (KBL GT2)" << false;
        QTest::newRow("no context") << "" << false;
    }

    void softwareRasterisersAreKnown()
    {
        QFETCH(QString, glRenderer);
        QFETCH(bool, software);
        QCOMPARE(monitorapp::isSoftwareRasteriser(glRenderer), software);
    }

    // Set, even empty, the user's variable decides and nothing is probed.
    void userVariableStands_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("QT_QUICK_BACKEND empty") << QByteArray("QT_QUICK_BACKEND") << QByteArray();
        QTest::newRow("QT_QUICK_BACKEND software") << QByteArray("QT_QUICK_BACKEND") << QByteArray("software");
        QTest::newRow("QMLSCENE_DEVICE software") << QByteArray("QMLSCENE_DEVICE") << QByteArray("software");
    }

    void userVariableStands()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QByteArray, value);
        qputenv(variable.constData(), value);
        const monitorapp::RendererChoice choice = monitorapp::chooseRenderer();
        qunsetenv(variable.constData());
        QVERIFY(choice.userChoice);
        QVERIFY(!choice.software);
        QVERIFY(choice.glRenderer.isEmpty());
    }

    void overviewShowsWhatWasSent()
    {
        const QString program =
            qEnvironmentVariable("ZELVO_BINARY_DIR") + QStringLiteral("/out/bin/Zelvo_GUI.App");
        QVERIFY2(QFileInfo(program).isExecutable(), qPrintable(program));

        // 1. The program, started from its own folder.
        QProcess monitor;
        monitor.setProgram(program);
        monitor.setWorkingDirectory(QFileInfo(program).absolutePath());
        monitor.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        monitor.setStandardOutputFile(QProcess::nullDevice());
        monitor.start();
        QVERIFY(monitor.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(stream.clientCount() >= 1, 30000);
        sendAll();

        // The RTK light turns green once the solution is shown.
        QImage shown;
        QTRY_VERIFY_WITH_TIMEOUT((shown = grabScreen(), near(shown.pixel(rtkLight()), kFixedColour, 3)), 30000);
        // Let the pages settle (plots and sky plot paint after the texts).
        QImage previous;
        QTRY_VERIFY_WITH_TIMEOUT((previous = shown, shown = grabScreen(), previous == shown), 30000);
        QVERIFY(monitor.state() == QProcess::Running);
        monitor.terminate();
        if (!monitor.waitForFinished(10000)) {
            monitor.kill();
            monitor.waitForFinished(5000);
        }
        QTRY_COMPARE(stream.clientCount(), 0);

        // 2. The reference: the same pages in this process, fed the same epochs.
        Globals globals;
        Network network;
        monitorapp::registerQmlTypes();
        QQmlApplicationEngine engine;
        monitorapp::publish(engine, network, globals);
        engine.load(QUrl(QString::fromLatin1(monitorapp::kMainPage)));
        QCOMPARE(engine.rootObjects().size(), 1);
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
        QVERIFY(window);
        // Chosen before the window existed, the renderer is the one drawing it.
        QVERIFY(!startChoice.userChoice);
        QVERIFY2(!startChoice.glRenderer.isEmpty(), "no OpenGL context on this display");
        QCOMPARE(window->rendererInterface()->graphicsApi() == QSGRendererInterface::Software,
                 monitorapp::isSoftwareRasteriser(startChoice.glRenderer));
        QTRY_VERIFY_WITH_TIMEOUT(stream.clientCount() >= 1, 30000);
        sendAll();
        // Shown as live (the light goes off again once the source has been quiet a while).
        QTRY_VERIFY_WITH_TIMEOUT(near(window->grabWindow().pixel(rtkLight()), kFixedColour, 3), 10000);

        const solstream::SolutionEpoch& last = sent.back();
        const double n = last.baseline[0], e = last.baseline[1], d = last.baseline[2];
        const QList<QPair<QString, QString>> expected = {
            {"value_Latitude", fixed(last.latitude, 8, "°")},
            {"value_Longitude", fixed(last.longitude, 8, "°")},
            {"value_Height", fixed(last.height, 3, "m")},
            {"value_North", fixed(n, 3, "m")},
            {"value_East", fixed(e, 3, "m")},
            {"value_Down", fixed(d, 3, "m")},
            {"value_Length", fixed(std::sqrt(n * n + e * e + d * d), 3, "m")},
            {"value_Heading", fixed(last.euler[0], 2, "°")},
            {"value_Pitch", fixed(last.euler[1], 2, "°")},
            {"value_Roll", fixed(last.euler[2], 2, "°")},
        };
        for (const auto& [name, text] : expected) {
            QObject* item = findNamed(window, name);
            QVERIFY2(item, qPrintable(name));
            QTRY_COMPARE(item->property("text").toString(), text);
        }
        QImage reference;
        QImage before;
        QTRY_VERIFY_WITH_TIMEOUT((before = reference, reference = window->grabWindow().convertToFormat(QImage::Format_RGB32),
                                  !reference.isNull() && before == reference),
                                 10000);
        QCOMPARE(reference.size(), QSize(kWindowWidth, kWindowHeight));

        // 3. Every value text of the program's window is the reference's.
        for (const auto& [name, text] : expected) {
            auto* item = findItem(window, name);
            const QRect r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
            QVERIFY2(brightPixels(reference, r) > 20, qPrintable(name + ": no text drawn"));
            const int differing = differingPixels(reference, shown, r);
            if (differing != 0) {
                const QString dir = QDir::currentPath();
                shown.save(dir + "/program.png");
                reference.save(dir + "/reference.png");
            }
            QVERIFY2(differing == 0, qPrintable(QString("%1 (%2): %3 pixels differ").arg(name, text).arg(differing)));
        }

        const QStringList w = warnings::take();
        QVERIFY2(w.isEmpty(), qPrintable(w.join('\n')));
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    monitorapp::configureApplication(app);
    // The reference draws with the renderer the program chooses on this display.
    startChoice = monitorapp::chooseRenderer();
    TestMonitorProgram test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monitor_program.moc"
