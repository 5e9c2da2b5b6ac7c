// The frame's address dialog on a data folder as users' machines have it: a
// home without a documents folder yet, or an address table that cannot be
// saved. Clicks in the real main window against the fake module and station.
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QtTest>

#include "iptable.h"
#include "network.h"
#include "pageharness.h"
#include "../common/no_file_growth.h"

class TestWizardFrameFiles : public QObject {
    Q_OBJECT

    PageHarness harness;

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startModule(), qPrintable(harness.lastError()));
        QVERIFY2(harness.startStation(), qPrintable(harness.lastError()));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        IpTable::release(IpTable::Key::KortuModule);
        IpTable::release(IpTable::Key::RtcmStation);
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // A fresh system's home has no documents folder: the first Settings once
    // said "Files are missing", and its Close ended the wizard.
    void homeWithoutDocumentsFolder()
    {
        QVERIFY(QDir(PageHarness::documents()).removeRecursively());
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.isVisible("settingsDialog"));
        QCOMPARE(harness.text("kortuIpField"), QString("192.168.42.1"));
        QVERIFY(!harness.isVisible("filesMissingDialog"));
        QVERIFY(!harness.isVisible("noAdminRightsDialog"));
        QVERIFY(QFileInfo(PageHarness::addressTablePath()).isFile());
    }

    // Settings, Ok on a table that cannot be saved: a box says so, the wizard
    // goes on (it once ended here with "no rights"), and the addresses stand
    // on this page and the next.
    void saveThatFailsKeepsTheWizardAndTheAddresses()
    {
        QVERIFY(PageHarness::writeAddressTable("127.0.0.7", "127.0.0.8"));  // nothing answers there
        const QByteArray before = PageHarness::readFile(PageHarness::addressTablePath());
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE(harness.text("kortuIpField"), QString("127.0.0.7"));
        QVERIFY2(harness.typeText("kortuIpField", harness.moduleAddress()), qPrintable(harness.lastError()));
        QVERIFY2(harness.typeText("rtcmIpField", harness.stationAddress()), qPrintable(harness.lastError()));
        harness.station()->service.clearRequests();
        QSignalSpy quit(harness.engine(), &QQmlEngine::quit);
        {
            NoFileGrowth full;
            QVERIFY(full.ok());
            QVERIFY2(harness.click("settingsOkButton"), qPrintable(harness.lastError()));
        }
        QTRY_VERIFY(harness.isVisible("tableNotSavedDialog"));
        QVERIFY(!harness.isVisible("noAdminRightsDialog"));
        QCOMPARE(harness.property("tableNotSavedDialog", "title").toString(),
                 QString("Zelvo-Wizard couldn't save the settings"));
        QCOMPARE(harness.property("tableNotSavedDialog", "text").toString(),
                 "A problem encountered: The IP-addresses couldn't be saved in " + PageHarness::addressTablePath() +
                     ".\nThey are used until the Zelvo-Wizard is closed.");
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), before);
        // This page's controller checks the station it was given.
        QVERIFY(harness.station()->service.waitForRequests(1, 5000));
        QCOMPARE(harness.page()->property("rtcmIp").toString(), harness.stationAddress());

        QVERIFY(harness.find("tableNotSavedDialog")->setProperty("visible", false));
        QTest::qWait(200);
        QCOMPARE(quit.count(), 0);

        // The next page's controller dials the held addresses too.
        QVERIFY2(harness.click("modeEntry0"), qPrintable(harness.lastError()));
        QVERIFY(harness.waitForPage("SelectionPage2_KORTU_WiFi_4G.qml"));
        auto* network = qobject_cast<Network*>(harness.network());
        QVERIFY(network);
        QCOMPARE(network->kortuAddress(), harness.moduleAddress());
        QCOMPARE(network->rtcmAddress(), harness.stationAddress());
        QVERIFY(harness.module()->service.waitForRequests(1, 5000));
        QCOMPARE(quit.count(), 0);
    }
};

QTEST_MAIN(TestWizardFrameFiles)
#include "tst_wizard_frame_files.moc"
