// The update page: module then station, from a channel or a side-loaded zip
// file, with the progress text and the failure paths.
#include <QDir>
#include <QFile>
#include <QtTest>

#include "pageharness.h"
#include "pageview.h"

namespace {

constexpr const char* kPage = "SelectionPage2_Updates.qml";
constexpr int kWaitMs = 15000;
const QString kStarted = QStringLiteral("\n ** Updating KORTU-Module... ** \n\n");
const QString kStation = QStringLiteral("\n\n ** Updating RTCM Basestation... ** \n\n");
const QString kFinished = QStringLiteral("\n\n ** Updating Zelvo module(s) finished ** \n\n");

int updatesOf(FakePeer* peer)
{
    return peer ? peer->device.state().updates : 0;
}

}  // namespace

class TestUpdatePage : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void channelUpdateChainsModuleAndStation();
    void sideloadedFileGoesToBothDevices();
    void unreachableDeviceIsReportedAndTheRunEnds_data();
    void unreachableDeviceIsReportedAndTheRunEnds();
    void connectionFailureEndsTheRun();
    void feedbackKeepsTheNewestCharacters();
    void refusedUpdateEndsTheRun_data();
    void refusedUpdateEndsTheRun();

private:
    static bool startBoth(PageHarness& h);
};

bool TestUpdatePage::startBoth(PageHarness& h)
{
    return h.startModule() && h.startStation() &&
           PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress());
}

void TestUpdatePage::channelUpdateChainsModuleAndStation()
{
    PageHarness h;
    QVERIFY(startBoth(h));
    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    QVERIFY(!h.isVisible("offlineRow"));
    QVERIFY(h.isVisible("backArrow"));

    QVERIFY(h.click("stableUpdateButton"));
    // While the run lasts, neither another update nor the back arrow reacts.
    QVERIFY(!h.property("stableUpdateButton", "enabled").toBool());
    QVERIFY(!h.property("betaUpdateButton", "enabled").toBool());
    QVERIFY(!h.isVisible("backArrow"));
    QTRY_VERIFY(h.text("onlineFeedback").startsWith(kStarted));

    QTRY_VERIFY_WITH_TIMEOUT(h.text("onlineFeedback").endsWith(kFinished), kWaitMs);
    QString text = h.text("onlineFeedback");
    const int station = text.indexOf(kStation);
    QVERIFY2(station > 0, qPrintable(text));
    // The device's output of each update sits between the markers.
    QVERIFY(text.indexOf("Installing") < station);
    QVERIFY(text.indexOf("Installing", station) > station);
    QCOMPARE(h.module()->device.state().updateChannel, std::string("qx-automotive-stable"));
    QCOMPARE(h.station()->device.state().updateChannel, std::string("qx-automotive-stable"));
    QCOMPARE(updatesOf(h.module()), 1);
    QCOMPARE(updatesOf(h.station()), 1);
    QVERIFY(h.property("betaUpdateButton", "enabled").toBool());
    QVERIFY(h.isVisible("backArrow"));

    // A beta run starts with a fresh feedback text and the unstable channel.
    QVERIFY(h.click("betaUpdateButton"));
    QCOMPARE(h.text("onlineFeedback"), kStarted);
    QTRY_VERIFY_WITH_TIMEOUT(h.text("onlineFeedback").endsWith(kFinished), kWaitMs);
    QCOMPARE(h.module()->device.state().updateChannel, std::string("qx-automotive-unstable"));
    QCOMPARE(h.station()->device.state().updateChannel, std::string("qx-automotive-unstable"));
    QCOMPARE(updatesOf(h.station()), 2);
    QCOMPARE(h.text("offlineFeedback"), QString());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestUpdatePage::sideloadedFileGoesToBothDevices()
{
    PageHarness h;
    QVERIFY(startBoth(h));
    const QString folder = QDir::homePath() + "/update files";
    QVERIFY(QDir().mkpath(folder));
    const QString zip = folder + "/package 2.zip";
    QByteArray bytes("PK\x03\x04");
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 7));
    QFile f(zip);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    f.close();

    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    QVERIFY(pageview::clickIn(h, "updateBody", "searchZipButton"));
    QObject* dialog = h.find("zipDialog");
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("visible").toBool());
    // What the dialog hands over when the user picks the file.
    QVERIFY(QMetaObject::invokeMethod(h.page(), "zipChosen", Q_ARG(QVariant, QUrl::fromLocalFile(zip))));
    QMetaObject::invokeMethod(dialog, "close");

    QTRY_VERIFY(h.isVisible("offlineRow"));
    QCOMPARE(h.page()->property("zipPath").toString(), QDir::toNativeSeparators(zip));
    // Shown with a line-break place after each separator.
    QCOMPARE(h.text("zipPathText").remove(QChar(0x200b)), "Path to Zip-File:\n" + QDir::toNativeSeparators(zip));

    // The row has only just appeared: until its layout has settled a click
    // may meet the button's old place, so click again until the run begins
    // (a started run disables the button).
    QVERIFY(QTest::qWaitFor(
        [&] {
            if (!h.text("offlineFeedback").startsWith(kStarted))
                pageview::clickIn(h, "updateBody", "offlineUpdateButton");
            return h.text("offlineFeedback").startsWith(kStarted);
        },
        kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("offlineFeedback").endsWith(kFinished), kWaitMs);
    QVERIFY(h.text("offlineFeedback").contains(kStation));
    QCOMPARE(QByteArray::fromStdString(h.module()->device.state().sideloaded), bytes);
    QCOMPARE(QByteArray::fromStdString(h.station()->device.state().sideloaded), bytes);
    QCOMPARE(updatesOf(h.module()), 0);
    QCOMPARE(h.text("onlineFeedback"), QString());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestUpdatePage::unreachableDeviceIsReportedAndTheRunEnds_data()
{
    QTest::addColumn<bool>("moduleUp");
    QTest::addColumn<QString>("message");
    QTest::newRow("station away") << true << "\n** RTCM Basestation not reachable over TCP/IP **\n";
    QTest::newRow("module away") << false << "\n** KORTU module not reachable over TCP/IP **\n";
}

void TestUpdatePage::unreachableDeviceIsReportedAndTheRunEnds()
{
    QFETCH(bool, moduleUp);
    QFETCH(QString, message);
    PageHarness h;
    QVERIFY(startBoth(h));
    if (moduleUp)
        h.station()->stop();
    else
        h.module()->stop();
    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    QVERIFY(h.click("betaUpdateButton"));
    QTRY_VERIFY_WITH_TIMEOUT(h.text("onlineFeedback").endsWith(kFinished), kWaitMs);
    const QString text = h.text("onlineFeedback");
    QVERIFY2(text.contains(message), qPrintable(text));
    QVERIFY(text.contains(kStation));
    QCOMPARE(updatesOf(moduleUp ? h.module() : h.station()), 1);
    QVERIFY(h.property("stableUpdateButton", "enabled").toBool());
    QVERIFY(h.isVisible("backArrow"));
    QVERIFY(!h.property("connectionFailedBox", "visible").toBool());
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// A connection failure ends the run at once; the module job's later end does
// not carry the update on to the station.
void TestUpdatePage::connectionFailureEndsTheRun()
{
    PageHarness h;
    QVERIFY(startBoth(h));
    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    QSignalSpy finished(h.network(), SIGNAL(updateKORTUFinished()));
    QVERIFY(h.click("stableUpdateButton"));
    QVERIFY(QMetaObject::invokeMethod(h.network(), "tcpConnectionFailed"));
    QTRY_VERIFY(h.property("connectionFailedBox", "visible").toBool());
    QCOMPARE(h.property("connectionFailedBox", "title").toString(),
             QStringLiteral("TCP-Connection to your Module failed!"));
    QVERIFY(h.property("stableUpdateButton", "enabled").toBool());
    QVERIFY(h.isVisible("backArrow"));

    QVERIFY(finished.wait(kWaitMs));
    QVERIFY(h.station()->service.waitForIdle(kWaitMs));
    QCOMPARE(updatesOf(h.station()), 0);
    QVERIFY(!h.text("onlineFeedback").contains(kStation));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

// Output can run for hours: the feedback keeps the newest 1,000,000
// characters and drops the oldest in blocks of 100,000.
void TestUpdatePage::feedbackKeepsTheNewestCharacters()
{
    PageHarness h;
    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    QObject* network = h.network();
    QSignalSpy relayed(network, SIGNAL(consoleOutputUpdate_KORTU(QString)));
    // The controller publishes each chunk by setting its property.
    const auto relay = [&](const QString& chunk) { network->setProperty("consoleOutputUpdate_KORTU", chunk); };
    // 250,000 characters in lines of 100, each chunk told apart by its letter.
    const auto chunkOf = [](char letter) {
        QString line(99, QLatin1Char(letter));
        line.append(QLatin1Char('\n'));
        return line.repeated(2500);
    };
    for (char letter : {'a', 'b', 'c', 'd'})
        relay(chunkOf(letter));
    QCOMPARE(relayed.count(), 4);
    QString text = h.text("onlineFeedback");
    QCOMPARE(text.size(), 1000000);
    QVERIFY(text.startsWith(chunkOf('a').left(100)));
    // One more line pushes the oldest block out, and only that.
    relay(QStringLiteral("last line\n"));
    text = h.text("onlineFeedback");
    QCOMPARE(text.size(), 900010);
    QVERIFY(text.startsWith(chunkOf('a').left(100)));
    QCOMPARE(text.indexOf(QLatin1Char('b')), 150000);
    QVERIFY(text.endsWith(chunkOf('d').right(100) + QStringLiteral("last line\n")));
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

void TestUpdatePage::refusedUpdateEndsTheRun_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<QString>("refusingDevice");  // "module", "station" or "" (the zip file is missing)
    QTest::addColumn<QString>("failure");         // start of the failure line that ends the feedback
    QTest::newRow("module refuses") << "stableUpdateButton" << "onlineFeedback" << "module"
                                    << "\n\n ** Update of KORTU-Module failed: no space left on device ** \n\n";
    QTest::newRow("station refuses") << "betaUpdateButton" << "onlineFeedback" << "station"
                                     << "\n\n ** Update of RTCM Basestation failed: no space left on device ** \n\n";
    QTest::newRow("zip file missing") << "offlineUpdateButton" << "offlineFeedback" << ""
                                      << "\n\n ** Update of KORTU-Module failed: ERROR: Could not send request";
}

// A device that refuses its update (or a zip file that is gone) ends the run
// with a line that names the device and its reason; the next device is not
// updated and the run does not claim to have finished.
void TestUpdatePage::refusedUpdateEndsTheRun()
{
    QFETCH(QString, button);
    QFETCH(QString, feedback);
    QFETCH(QString, refusingDevice);
    QFETCH(QString, failure);
    PageHarness h;
    QVERIFY(startBoth(h));
    const fake::Reply refusal = fake::Reply::fail("no space left on device");
    if (refusingDevice == QLatin1String("module"))
        h.module()->service.script("SYS.update", refusal);
    else if (refusingDevice == QLatin1String("station"))
        h.station()->service.script("SYS.update", refusal);
    QVERIFY2(h.load(kPage), qPrintable(h.lastError()));
    if (refusingDevice.isEmpty()) {
        const QString zip = QDir::homePath() + "/gone.zip";
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("PK\x03\x04");
        f.close();
        QVERIFY(QMetaObject::invokeMethod(h.page(), "zipChosen", Q_ARG(QVariant, QUrl::fromLocalFile(zip))));
        QTRY_VERIFY(h.isVisible("offlineRow"));
        QVERIFY(QFile::remove(zip));
    }

    QVERIFY(pageview::clickIn(h, "updateBody", button));
    QTRY_VERIFY_WITH_TIMEOUT(h.property("stableUpdateButton", "enabled").toBool(), kWaitMs);
    const QString text = h.text(feedback);
    QVERIFY2(text.mid(text.lastIndexOf("\n\n ** ")).startsWith(failure), qPrintable(text));
    QVERIFY2(text.endsWith(" ** \n\n"), qPrintable(text));
    QVERIFY2(!text.contains(kFinished), qPrintable(text));
    QCOMPARE(text.contains(kStation), refusingDevice == QLatin1String("station"));
    QVERIFY(h.isVisible("backArrow"));
    QVERIFY(!h.property("connectionFailedBox", "visible").toBool());
    // Nothing goes on to the station after the module's refusal.
    QVERIFY(h.module()->service.waitForIdle(kWaitMs));
    QVERIFY(h.station()->service.waitForIdle(kWaitMs));
    int stationUpdates = 0;
    for (const fake::Request& r : h.station()->service.requests())
        stationUpdates += r.operation() == "SYS.update" || r.operation() == "Server.installUpdate";
    QCOMPARE(stationUpdates, refusingDevice == QLatin1String("station") ? 1 : 0);
    QVERIFY(PageHarness::verifyNoQmlWarnings());
}

QTEST_MAIN(TestUpdatePage)
#include "tst_pages_updates.moc"
