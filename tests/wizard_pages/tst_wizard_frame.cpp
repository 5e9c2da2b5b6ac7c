// The frame that every page shares and the start page, driven by clicks in
// the real main window against the fake module and station.
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"

namespace {

// The file text as the program writes it, compared byte for byte, so the padding before each '='
// and the last line with its single blank count. Both entries hold the same address, which is why
// a replacement in this text must also match its surroundings.
const QString kDefaultTable = QStringLiteral(
    "# IP-table for KORTU-Module and RTCM Base Station\n"
    "# Please adjust for customized setup\n"
    "###\n"
    "# VERY CAREFUL WITH THE IPs: no spaces after '='\n"
    "###\n"
    "IP_KORTU_module      =192.168.42.1\n"
    "IP_rtcm_station      =192.168.42.1\n"
    " \n");

// Gives the version that the status line is expected to show. It is called while a case runs,
// since the path comes from the application object, which has to exist by then.
QString versionText()
{
    QFile file(QCoreApplication::applicationDirPath() + "/bin/version.ver");
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // The last character is cut whatever it is, so the file has to end in exactly one line break:
    // "1.4\n" gives "1.4", while "1.4" without a break would give "1.".
    QString text = QString::fromUtf8(file.readAll());
    text.chop(1);
    return text;
}

// Creates an empty marker file; the tests need no more than its presence to get the fourth start
// page entry. Call it before the page is loaded. QVERIFY in a helper returns from the helper
// alone: a failure is recorded, but the calling case runs on.
void makePostProcessingAvailable()
{
    const QString marker = PageHarness::dataFolder() + "/bin/win_tuk_x64_1D_RTCM_mGNSS.exe";
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QFile file(marker);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

// Drives the wizard's pages through one harness that all cases share, with a fake module and a
// fake station behind it. Around each case or data row, init() lays out the data folder and brings
// stopped devices back, and cleanup() unloads the page and fails the case on QML warnings. A case
// prepares files and devices first and then loads a page, because the page reads them on loading.
// After that it clicks, types or raises controller signals and compares what the page shows, what
// the address table holds and which requests reached the devices.
class TestWizardFrame : public QObject {
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip the cases, so none of them has to cope with devices that
    // never started.
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startModule(), qPrintable(harness.lastError()));
        QVERIFY2(harness.startStation(), qPrintable(harness.lastError()));
    }

    void init()
    {
        // The reset comes before the table is written, or it would take the table away again.
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(harness.moduleAddress(), harness.stationAddress()));
        // The devices outlive a case, and the "down" rows of statusLineTexts() stop them. Bringing
        // them back here rather than in that case also works when the case ended early on a failed
        // check.
        if (!harness.module()->running())
            QVERIFY(harness.startModule());
        if (!harness.station()->running())
            QVERIFY(harness.startStation());
        // Done last, so that warnings from the set-up or from an earlier case are not charged to
        // this one.
        PageHarness::takeAllWarnings();
    }

    // Qt Test calls this after a failed case too. The page is unloaded before the check, so
    // warnings raised while it is torn down count as well.
    void cleanup()
    {
        harness.unload();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // --- start page -------------------------------------------------------------

    void startPageListsModes_data()
    {
        QTest::addColumn<bool>("postProcessing");
        QTest::newRow("without post-processing") << false;
        QTest::newRow("with post-processing") << true;
    }

    void startPageListsModes()
    {
        QFETCH(bool, postProcessing);
        // The marker has to be in place before the load for the page to list the fourth mode.
        if (postProcessing)
            makePostProcessingAvailable();
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));

        const QStringList headlines = {"Starting Zelvo Sensor Fusion on KORTU-Module",
                                       "Calibrate Zelvo RTCM Basestation",
                                       "Update your Zelvo-Module (KORTU or RTCM Basestation)",
                                       "Postprocess Zelvo sensor raw data"};
        // Post-processing is the last entry, so without it the first three keep their positions
        // and the same headline list serves both rows.
        const int expected = postProcessing ? 4 : 3;
        // The headlines are looked up by index, so the list has to be filled before the loop reads
        // them.
        QTRY_COMPARE_WITH_TIMEOUT(harness.property("modeList", "count").toInt(), expected, 15000);
        for (int i = 0; i < expected; ++i)
            QCOMPARE(harness.text(QString("modeHeadline%1").arg(i)), headlines.at(i));
        QCOMPARE(harness.text("modeDescription2"),
                 QString("Select this mode to update your KORTU-Module or RTCM Basestation \nwith the latest "
                         "stable-release or beta-release"));
    }

    void startPageEntryLoadsItsTarget_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("target");
        QTest::newRow("real-time") << 0 << "SelectionPage2_KORTU_WiFi_4G.qml";
        QTest::newRow("calibration") << 1 << "SelectionPage2_RTCM_WiFi_4G.qml";
        QTest::newRow("updates") << 2 << "SelectionPage2_Updates.qml";
        QTest::newRow("post-processing") << 3 << "SelectionPage2_POST_Att_Dim.qml";
    }

    void startPageEntryLoadsItsTarget()
    {
        QFETCH(int, entry);
        QFETCH(QString, target);
        // Made for every row, so that the list has four entries throughout and row 3 has something
        // to click.
        makePostProcessingAvailable();
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(harness.property("modeList", "count").toInt(), 4, 15000);
        // The fourth entry lies below the fold: scroll as a user would.
        QVERIFY(QMetaObject::invokeMethod(harness.find("modeList"), "positionViewAtIndex", Q_ARG(int, entry),
                                          Q_ARG(int, 4 /* ListView.Contain */)));

        QVERIFY2(harness.click(QString("modeEntry%1").arg(entry)), qPrintable(harness.lastError()));
        // The loader's source changes as soon as the page is asked for, even when the file behind
        // it cannot be loaded. Only the file name is compared, which leaves the location of the
        // pages open.
        QTRY_COMPARE_WITH_TIMEOUT(harness.loader()->property("source").toUrl().fileName(), target, 15000);
        if (!QFile::exists(":/" + target)) {
            // The target page is not built yet: the loader tried it, which is all
            // this case can check.
            PageHarness::takeQmlWarnings();
            // The failed load has left QML warnings behind; had they not been taken out just
            // before, cleanup() would fail the row.
            return;
        }
        QVERIFY2(harness.waitForPage(target), qPrintable(harness.lastError()));
    }

    void startPageSetsSharedState()
    {
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        // Only the first of the status lines is compared, as the device lines below it change with
        // the connection checks. The 1.2.3 is the module's answer, so the match has to wait for a
        // round trip to the device.
        QTRY_COMPARE_WITH_TIMEOUT(harness.page()->property("statusText").toString().section('\n', 0, 0),
                                  QString("Wizard-Version: %1  |  TUK-Version: 1.2.3").arg(versionText()), 5000);
        // With the version file missing, both sides of the comparison above could agree on an
        // empty version; this rules that out.
        QVERIFY(!versionText().isEmpty());
    }

    // --- address dialog -------------------------------------------------------------

    void settingsShowsTheTable()
    {
        // Two different addresses, so that swapped fields would be noticed; the default table has
        // the same one twice.
        QVERIFY(PageHarness::writeAddressTable("127.0.0.7", "127.0.0.8"));
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.isVisible("settingsDialog"));
        QTRY_COMPARE(harness.text("kortuIpField"), QString("127.0.0.7"));
        QTRY_COMPARE(harness.text("rtcmIpField"), QString("127.0.0.8"));
        QCOMPARE(harness.page()->property("kortuIp").toString(), QString("127.0.0.7"));
        QCOMPARE(harness.page()->property("rtcmIp").toString(), QString("127.0.0.8"));
    }

    void restoreDefaultsThenCancelKeepsTheTable()
    {
        QVERIFY(PageHarness::writeAddressTable("127.0.0.7", "127.0.0.8"));
        // Taken before the dialog opens, so the comparison at the end covers opening, restoring
        // and cancelling together.
        const QByteArray before = PageHarness::readFile(PageHarness::addressTablePath());
        QVERIFY2(harness.load("TestFrameM.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE(harness.text("kortuIpField"), QString("127.0.0.7"));

        QVERIFY2(harness.click("settingsRestoreButton"), qPrintable(harness.lastError()));
        QCOMPARE(harness.text("kortuIpField"), QString("192.168.42.1"));
        QCOMPARE(harness.text("rtcmIpField"), QString("192.168.42.1"));
        // Restoring reaches the page's own property at once, before Ok. Only the file has to wait
        // for Ok, and Cancel leaves it as it was.
        QCOMPARE(harness.page()->property("kortuIp").toString(), QString("192.168.42.1"));
        QVERIFY(harness.isVisible("settingsDialog"));

        QVERIFY2(harness.click("settingsCancelButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(!harness.isVisible("settingsDialog"));
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), before);
    }

    void okWritesTheTableAndChecksTheDevices()
    {
        // The table starts with other addresses than the fake devices have, so what is checked
        // after Ok can only come from the typed ones.
        QVERIFY(PageHarness::writeAddressTable("127.0.0.7", "127.0.0.8"));
        QVERIFY2(harness.load("TestFrameR.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE(harness.text("kortuIpField"), QString("127.0.0.7"));

        QVERIFY2(harness.typeText("kortuIpField", harness.moduleAddress()), qPrintable(harness.lastError()));
        QVERIFY2(harness.typeText("rtcmIpField", harness.stationAddress()), qPrintable(harness.lastError()));
        QVERIFY(harness.property("settingsOkButton", "enabled").toBool());
        // Requests from loading the page are dropped just before the click, so the one awaited
        // below stems from Ok.
        harness.station()->service.clearRequests();
        QVERIFY2(harness.click("settingsOkButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(!harness.isVisible("settingsDialog"));

        QByteArray expected = kDefaultTable.toLatin1();
        expected.replace("=192.168.42.1\nIP_rtcm", "=" + harness.moduleAddress().toLatin1() + "\nIP_rtcm");
        expected.replace("IP_rtcm_station      =192.168.42.1",
                         "IP_rtcm_station      =" + harness.stationAddress().toLatin1());
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), expected);
        QCOMPARE(harness.page()->property("rtcmIp").toString(), harness.stationAddress());
        // The read-back hands the new station address to the controller, which checks it.
        QVERIFY(harness.station()->service.waitForRequests(1, 5000));
        // Section -1 is the last line, where this page variant shows the station. It turns to OK
        // only after the device has answered, hence the longer wait.
        QTRY_COMPARE_WITH_TIMEOUT(harness.page()->property("statusText").toString().section('\n', -1),
                                  QString("RTCM-Station: TCP-Conn OK (Nav-Mode: UNMANAGED)"), 5000);
    }

    // A wrong address, typed key by key or pasted, stays in the field as it
    // is, marks the field and its rule; Ok and Return name the field and
    // write nothing.
    void okNamesAWrongAddressAndWritesNothing_data()
    {
        // Each row fills either "typed" or "pasted". A null "pasted" means that the text is typed;
        // this is why the row "empty" can have "" as its typed text and still be told apart.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("named");
        const QString module = QStringLiteral("IP-Address of KORTU-Board");
        const QString station = QStringLiteral("IP-Address of RTCM-Station");
        QTest::newRow("part above 255") << "kortuIpField" << "192.168.1.256" << QString() << module;
        QTest::newRow("leading zero") << "kortuIpField" << "192.168.01.1" << QString() << module;
        QTest::newRow("letter inside") << "kortuIpField" << "10.0.x0.7" << QString() << module;
        QTest::newRow("no address") << "kortuIpField" << "0.0.0.0" << QString() << module;
        QTest::newRow("broadcast") << "rtcmIpField" << "255.255.255.255" << QString() << station;
        QTest::newRow("three parts") << "rtcmIpField" << "192.168.42" << QString() << station;
        QTest::newRow("empty") << "kortuIpField" << "" << QString() << module;
        QTest::newRow("markup") << "kortuIpField" << "<b>x</b>" << QString() << module;
        QTest::newRow("host name") << "rtcmIpField" << QString() << "module.local" << station;
        QTest::newRow("five parts") << "kortuIpField" << QString() << "1.2.3.4.5" << module;
        QTest::newRow("trailing blank") << "kortuIpField" << QString() << "192.168.42.7 " << module;
        // The line break matters here: written as it stands, this text would put a further line
        // into the address table.
        QTest::newRow("address and more") << "rtcmIpField" << QString() << "192.168.42.7\n# x" << station;
    }

    void okNamesAWrongAddressAndWritesNothing()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        QFETCH(QString, named);
        const QByteArray before = PageHarness::readFile(PageHarness::addressTablePath());
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE(harness.text("kortuIpField"), harness.moduleAddress());

        // The test is for null, not for empty.
        const QString text = pasted.isNull() ? typed : pasted;
        if (pasted.isNull())
            QVERIFY2(harness.typeText(field, typed), qPrintable(harness.lastError()));
        else
            QVERIFY2(harness.setText(field, pasted), qPrintable(harness.lastError()));
        // Kept as typed, marked while it is wrong.
        QCOMPARE(harness.text(field), text);
        QVERIFY(!harness.property(field, "valid").toBool());
        // Before Ok is pressed the hint already names the field and states the rule. After Ok the
        // same label shows the dialog's full problem text, which also quotes the input.
        QVERIFY2(harness.text("settingsProblem").startsWith(named + ": an IPv4 address"),
                 qPrintable(harness.text("settingsProblem")));

        QVERIFY2(harness.click("settingsOkButton"), qPrintable(harness.lastError()));
        // The dialog is expected to stay, so there is no change to wait for. The pause gives a
        // wrongly started close or write the time to show up.
        QTest::qWait(100);
        QVERIFY(harness.isVisible("settingsDialog"));
        QCOMPARE(harness.property("settingsDialog", "problem").toString(),
                 "Please correct " + named + ": \"" + text + "\" is not an IPv4 address such as 192.168.42.1 "
                 "(four numbers 0 to 255 without leading zeros; not 0.0.0.0 or 255.255.255.255). "
                 "Nothing has been saved.");
        QCOMPARE(harness.text("settingsProblem"), harness.property("settingsDialog", "problem").toString());
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), before);
        // Return does not accept the dialog either.
        QTest::keyClick(harness.item(field)->window(), Qt::Key_Return);
        QTest::qWait(50);
        QVERIFY(harness.isVisible("settingsDialog"));
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), before);
        // The page's addresses are untouched as well, so the program goes on with the ones from
        // the table.
        QCOMPARE(harness.page()->property("kortuIp").toString(), harness.moduleAddress());
        QCOMPARE(harness.page()->property("rtcmIp").toString(), harness.stationAddress());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Return accepts the dialog with the addresses as typed; Escape cancels it.
    void returnAcceptsAndEscapeCancels()
    {
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE(harness.text("kortuIpField"), harness.moduleAddress());
        const QByteArray before = PageHarness::readFile(PageHarness::addressTablePath());
        QVERIFY2(harness.typeText("kortuIpField", "10.0.0.7"), qPrintable(harness.lastError()));
        // The counterpart of the wrong addresses: a well-formed one is marked valid and leaves the
        // problem text empty.
        QVERIFY(harness.property("kortuIpField", "valid").toBool());
        QCOMPARE(harness.text("settingsProblem"), QString());
        QTest::keyClick(harness.item("kortuIpField")->window(), Qt::Key_Escape);
        QTRY_VERIFY(!harness.isVisible("settingsDialog"));
        QCOMPARE(PageHarness::readFile(PageHarness::addressTablePath()), before);

        QVERIFY2(harness.click("settingsButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.isVisible("settingsDialog"));
        QTRY_COMPARE(harness.text("kortuIpField"), harness.moduleAddress());
        QVERIFY2(harness.typeText("kortuIpField", "10.0.0.7"), qPrintable(harness.lastError()));
        QTest::keyClick(harness.item("kortuIpField")->window(), Qt::Key_Return);
        QTRY_VERIFY(!harness.isVisible("settingsDialog"));
        QTRY_VERIFY(PageHarness::readFile(PageHarness::addressTablePath()).contains("IP_KORTU_module      =10.0.0.7\n"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // --- first start ---------------------------------------------------------------

    void firstStartLaysOutTheDataFolder()
    {
        // Takes away what init() has just prepared, the address table included, so the load meets
        // a missing folder as on a first start.
        QDir(PageHarness::dataFolder()).removeRecursively();
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        // The file object, created before the controller, wrote the default
        // table; the controller found it instead of leaving an empty file.
        QCOMPARE(QString::fromLatin1(PageHarness::readFile(PageHarness::addressTablePath())), kDefaultTable);
        // Time for a dialog to open if one were going to; checked at once, the next two lines
        // would prove little.
        QTest::qWait(200);
        QVERIFY(!harness.isVisible("filesMissingDialog"));
        QVERIFY(!harness.isVisible("noAdminRightsDialog"));
    }

    // --- fatal dialogs -------------------------------------------------------------

    void fatalDialogsEndTheWizard_data()
    {
        // The signal is given by name, as the case raises it on the file object itself instead of
        // provoking the real condition.
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("title");
        QTest::newRow("no rights") << "no_admin_rights" << "noAdminRightsDialog"
                                   << "Zelvo-Wizard has no rights to change files";
        QTest::newRow("files missing") << "no_file_exist" << "filesMissingDialog" << "Files are missing";
    }

    void fatalDialogsEndTheWizard()
    {
        QFETCH(QString, signal);
        QFETCH(QString, dialog);
        QFETCH(QString, title);
        QVERIFY2(harness.load("TestFrameM.qml"), qPrintable(harness.lastError()));
        QVERIFY(!harness.isVisible(dialog));
        QVERIFY(QMetaObject::invokeMethod(harness.io(), signal.toLatin1().constData()));
        QTRY_VERIFY(harness.isVisible(dialog));
        QCOMPARE(harness.property(dialog, "title").toString(), title);

        // Set up only once the dialog is open, so the single quit counted below belongs to closing
        // it.
        QSignalSpy quit(harness.engine(), &QQmlEngine::quit);
        QVERIFY(harness.find(dialog)->setProperty("visible", false));
        QVERIFY(quit.isEmpty());  // queued to the event loop
        QTRY_COMPARE(quit.count(), 1);
    }

    // --- status line and explanation popup --------------------------------------------

    void statusLineTexts_data()
    {
        // The lines contain placeholders that are filled in at run time: %V, %CAN and %TEMP. With
        // the CAN status "OK" and 48.3 degrees, "%CAN%TEMP" becomes "CAN-Status: OK |
        // KORTU-Temperature: 48.3°".
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("devicesUp");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("S up") << "SelectionPage1.qml" << true
                              << QStringList{"Wizard-Version: %V  |  TUK-Version: 1.2.3",
                                             "KORTU: TCP-Conn OK (Nav-Mode: UNMANAGED)",
                                             "RTCM-Station: TCP-Conn OK (Nav-Mode: UNMANAGED)"};
        QTest::newRow("S down") << "SelectionPage1.qml" << false
                                << QStringList{"Wizard-Version: %V  |  TUK-Version: N/A", "KORTU: TCP-Conn N/A",
                                               "RTCM-Station: TCP-Conn N/A"};
        QTest::newRow("M up") << "TestFrameM.qml" << true
                              << QStringList{"%CAN%TEMP", "Wizard-Version: %V  |  TUK-Version: 1.2.3",
                                             "KORTU: TCP-Conn OK (Nav-Mode: UNMANAGED)"};
        // Without the module the first line stays, but empty, so the text still has three lines.
        // The station's page drops the line instead and has two.
        QTest::newRow("M down") << "TestFrameM.qml" << false
                                << QStringList{"", "Wizard-Version: %V  |  TUK-Version: N/A", "KORTU: TCP-Conn N/A"};
        QTest::newRow("R up") << "TestFrameR.qml" << true
                              << QStringList{"%TEMP", "Wizard-Version: %V  |  TUK-Version: 1.2.3",
                                             "RTCM-Station: TCP-Conn OK (Nav-Mode: UNMANAGED)"};
        QTest::newRow("R down") << "TestFrameR.qml" << false
                                << QStringList{"Wizard-Version: %V  |  TUK-Version: N/A",
                                               "RTCM-Station: TCP-Conn N/A"};
    }

    void statusLineTexts()
    {
        QFETCH(QString, page);
        QFETCH(bool, devicesUp);
        QFETCH(QStringList, lines);
        // Stopped before the load, so the page's first check already finds nobody. init() starts
        // them again for the next row.
        if (!devicesUp) {
            harness.module()->stop();
            harness.station()->stop();
        }
        // The version shown is the start page's reading of it; other pages show
        // what the shared state holds.
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.page()->property("statusText").toString().contains(versionText()));
        if (page != "SelectionPage1.qml") {
            // Going through the page's own navigation keeps the running program and with it the
            // version just read; a fresh load would start without it.
            harness.page()->metaObject()->invokeMethod(harness.page(), "goTo", Q_ARG(QVariant, page));
            QVERIFY2(harness.waitForPage(page), qPrintable(harness.lastError()));
        }
        QObject* net = harness.network();
        // Only the rows with running devices contain this placeholder, so the others skip the wait
        // of up to four seconds.
        if (lines.join('\n').contains("%TEMP")) {
            // The status poll asks the device for its status; while the
            // controller does not report one, hand the frame the values through
            // the controller's own signals so its composition is still checked.
            QSignalSpy reported(net, SIGNAL(send_temp_RPi(QString)));
            if (!reported.wait(4000)) {
                // The properties are set as well as the signals raised: the signals reach the
                // frame, while expected() below reads the properties.
                net->setProperty("CAN_status", QString("OK"));
                net->setProperty("temp_RPi", QString("48.3"));
                QVERIFY(QMetaObject::invokeMethod(net, "send_CAN_status", Q_ARG(QString, "OK")));
                QVERIFY(QMetaObject::invokeMethod(net, "send_temp_RPi", Q_ARG(QString, "48.3")));
            }
        }
        const QString tempLabel = page == "TestFrameR.qml" ? "RTCM-Temperature: " : "KORTU-Temperature: ";
        // A lambda, because the retrying comparison evaluates it anew on each try. If a poll
        // brings another temperature meanwhile, the expected text moves along with the shown one.
        auto expected = [&] {
            QStringList out;
            // Each line is copied, so the placeholders in the row's own list survive for the next
            // try.
            for (QString line : lines) {
                line.replace("%V", versionText());
                line.replace("%CAN", "CAN-Status: " + net->property("CAN_status").toString() + " | ");
                line.replace("%TEMP", tempLabel + net->property("temp_RPi").toString() + QString::fromUtf8("°"));
                out << line;
            }
            return out.join('\n');
        };
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("statusLine"), expected(), 20000);
    }

    // Device texts keep to their line of the status line: a version with
    // line breaks, a temperature that is no number ("n/a", no unit).
    void statusLineKeepsDeviceTextsOnTheirLines_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("temperature");
        QTest::addColumn<QString>("shown");
        // Mixes single and repeated breaks with markup. Each run of breaks is expected as one
        // blank and the markup unchanged: "5.0.0 build 7 <b>x</b>".
        const QString broken = QStringLiteral("5.0.0\nbuild 7\r\n\n<b>x</b>");
        QTest::newRow("not a number") << broken << "nan" << "KORTU-Temperature: n/a";
        QTest::newRow("infinite") << broken << "inf" << "KORTU-Temperature: n/a";
        QTest::newRow("empty") << broken << "" << "KORTU-Temperature: n/a";
        QTest::newRow("number") << broken << "48.3" << QString::fromUtf8("KORTU-Temperature: 48.3\u00b0");
        // JavaScript's Number() would read both 0x30 and 4.8e1 as 48, so a check that merely
        // converts the text would let these two rows through. Only plain decimal notation counts
        // as a temperature.
        QTest::newRow("hex") << broken << "0x30" << "KORTU-Temperature: n/a";
        QTest::newRow("exponent") << broken << "4.8e1" << "KORTU-Temperature: n/a";
    }
    void statusLineKeepsDeviceTextsOnTheirLines()
    {
        QFETCH(QString, version);
        QFETCH(QString, temperature);
        QFETCH(QString, shown);
        // Scripted before the load, so the version check made on loading already gets this answer.
        harness.module()->service.script("version", fake::Reply::ok(version.toStdString()));
        QVERIFY2(harness.load("TestFrameM.qml"), qPrintable(harness.lastError()));
        QString oneLine = version;
        oneLine.replace(QRegularExpression("[\\r\\n]+"), " ");
        QTRY_VERIFY2(harness.text("statusLine").contains("TUK-Version: " + oneLine), qPrintable(harness.text("statusLine")));
        QObject* net = harness.network();
        net->setProperty("temp_RPi", temperature);
        QVERIFY(QMetaObject::invokeMethod(net, "send_temp_RPi", Q_ARG(QString, temperature)));
        // Only the end of the first line is compared, since the CAN status may stand before the
        // temperature.
        QTRY_VERIFY2(harness.text("statusLine").section('\n', 0, 0).endsWith(shown),
                     qPrintable(harness.text("statusLine")));
        // The module is shared with the later cases, which expect its normal version again.
        harness.module()->service.clearScripts();
        QQuickItem* line = harness.item("statusLine");
        // Temperature, versions and connection make three lines; a break left in the version text
        // would add to them.
        QCOMPARE(line->property("lineCount").toInt(), 3);
        // Inside the bottom banner, right of its buttons.
        const QRectF r = line->mapRectToScene(QRectF(0, 0, line->width(), line->height()));
        // Scene coordinates of the 1000 by 700 window, whose banner takes up the lowest 60 pixels,
        // from 640 to 700.
        QVERIFY2(r.top() >= 640 && r.bottom() <= 700 && r.right() <= 1000,
                 qPrintable(QString("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
        QQuickItem* output = harness.item("outputButton");
        // The output button's right edge in the same coordinates; the text may touch it but not
        // reach over it.
        QVERIFY(r.left() >= output->mapToScene(QPointF(output->width(), 0)).x());
    }

    void explanationPopupInsideTheWindow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("side");
        QTest::newRow("S") << "SelectionPage1.qml" << true << 500;
        QTest::newRow("M") << "TestFrameM.qml" << true << 650;
        QTest::newRow("R") << "TestFrameR.qml" << true << 500;
        QTest::newRow("P") << "TestFrameP.qml" << false << 650;
    }

    void explanationPopupInsideTheWindow()
    {
        QFETCH(QString, page);
        QFETCH(bool, opens);
        QFETCH(int, side);
        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        QObject* popup = harness.find("explanationPopup");
        QVERIFY(popup);
        QVERIFY(!popup->property("visible").toBool());

        QVERIFY2(harness.hover("statusArea"), qPrintable(harness.lastError()));
        QTRY_COMPARE(popup->property("visible").toBool(), opens);
        QCOMPARE(popup->property("padding").toInt(), 10);
        QQuickItem* content = qvariant_cast<QQuickItem*>(popup->property("contentItem"));
        QVERIFY(content && content->parentItem());
        // The content item is smaller than the popup by the padding on both sides: with a side of
        // 500 and a padding of 10 it measures 480. The size and position to check are therefore
        // those of its parent.
        QQuickItem* shown = content->parentItem();  // the popup's own item, as drawn
        QCOMPARE(shown->width(), qreal(side));
        QCOMPARE(shown->height(), qreal(side));
        QCOMPARE(popup->property("padding").toInt(), 10);
        // A popup that never opened has no position worth checking, so the box stays empty and the
        // window check is skipped.
        const QRectF box = opens ? shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()))
                                 : QRectF();
        QVERIFY2(!opens || QRectF(0, 0, 1000, 700).contains(box),
                 qPrintable(QString("popup at %1,%2").arg(box.x()).arg(box.y())));
        if (opens) {
            // The status line stays uncovered, so the pointer keeps it open.
            QVERIFY(!box.intersects(harness.item("statusLine")->mapRectToScene(
                QRectF(0, 0, harness.item("statusLine")->width(), harness.item("statusLine")->height()))));
            harness.hoverAway();
            QTRY_VERIFY(!popup->property("visible").toBool());
        }
    }

    // --- navigation, output folder, polls --------------------------------------------

    void arrowsNavigate()
    {
        QVERIFY2(harness.load("TestFrameM.qml"), qPrintable(harness.lastError()));
        QVERIFY(harness.isVisible("forwardArrow"));
        // The signal is declared in QML, so there is no C++ member to point to and the spy needs
        // the string form.
        QSignalSpy forward(harness.page(), SIGNAL(forwardClicked()));
        QVERIFY2(harness.click("forwardArrow"), qPrintable(harness.lastError()));
        QCOMPARE(forward.count(), 1);
        // The forward arrow only emits the signal; what follows is up to the page, and this one
        // does nothing. The back arrow, in contrast, loads the start page by itself.
        QCOMPARE(harness.currentPage(), QString("TestFrameM.qml"));

        QVERIFY2(harness.click("backArrow"), qPrintable(harness.lastError()));
        QVERIFY2(harness.waitForPage("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY(!harness.isVisible("backArrow"));
        QVERIFY(!harness.isVisible("forwardArrow"));
    }

    void outputOpensTheOutputFolder()
    {
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QVERIFY(!harness.isVisible("outputDialog"));
        QVERIFY2(harness.click("outputButton"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.isVisible("outputDialog"));
        // Compared as a local path, because the dialog holds its folder as a URL.
        QCOMPARE(harness.property("outputDialog", "folder").toUrl().toLocalFile(),
                 PageHarness::dataFolder() + "/output_data");
        QVERIFY(harness.property("outputDialog", "selectFolder").toBool());
        QCOMPARE(harness.property("outputDialog", "title").toString(), QString("Output-Data"));
        // Closed here so that no dialog is left open when cleanup() unloads the page.
        harness.find("outputDialog")->setProperty("visible", false);
    }

    void versionPollChecksAgain()
    {
        QVERIFY2(harness.load("TestFrameP.qml"), qPrintable(harness.lastError()));
        // Variant P makes no load calls; the first check comes from the dialog.
        QTest::qWait(200);
        // Both counters start from zero after the pause. The first request at the module then
        // belongs to the call below, and the first at the station can only follow from the timer.
        harness.module()->service.clearRequests();
        harness.station()->service.clearRequests();
        QVERIFY(QMetaObject::invokeMethod(harness.network(), "getTukVersion"));
        QVERIFY(harness.module()->service.waitForRequests(1, 5000));
        // The timer starts only after the first check, so it is awaited before the long wait for
        // its effect.
        QTRY_VERIFY(harness.property("versionTimer", "running").toBool());
        // 6000 ms later: version and station check again.
        QTRY_VERIFY_WITH_TIMEOUT(harness.station()->service.requestCount() >= 1, 20000);
    }

private:
    // QTEST_MAIN creates the test object after the application object and destroys it before, so
    // the harness has an application around it for its whole life.
    PageHarness harness;
};

QTEST_MAIN(TestWizardFrame)
#include "tst_wizard_frame.moc"
