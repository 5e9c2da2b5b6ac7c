// The live-run page of the real-time branch: options, start on both paths
// (keyword server and remote-command jobs), console, stop with the download
// of the recording and the KML export, and its failure boxes. The real
// controller and file object run against the fake module and the fake
// keyword server on the module's loopback address.
#include <QSignalSpy>
#include <QtTest>

#include <memory>

#include "fake_keyword_server.h"
#include "runpages_support.h"

using namespace runpages;

namespace {

const char* const kPage = "SelectionPage8_KORTU_Start_TUK.qml";
constexpr int kRunTimeoutMs = 30000;

}  // namespace

class TestPagesRunLive : public QObject {
    Q_OBJECT

    PageHarness harness;
    std::unique_ptr<fake::FakeKeywordServer> keyword;

    fake::FakeModule& service() { return harness.module()->service; }

    void startKeywordServer()
    {
        keyword = std::make_unique<fake::FakeKeywordServer>(harness.moduleAddress().toStdString(), 6010);
        QVERIFY2(keyword->start(), keyword->lastError().c_str());
    }

    void loadPage()
    {
        QVERIFY2(harness.load(kPage), qPrintable(harness.lastError()));
    }

    // What the branch's earlier pages leave behind: one antenna, one receiver.
    void setBranch(bool newConfigApi)
    {
        evaluate(harness, "GlobalVariables.kortu_att_dim = 1");
        evaluate(harness, "GlobalVariables.tcp_port_kortu_accepted = ['127.0.0.1:4001']");
        evaluate(harness, "GlobalVariables.serial_number_kortu_accepted = ['0123456789A']");
        evaluate(harness, "GlobalVariables.rtcmRefStream = 'user:secret@caster.invalid:2101/MOUNT'");
        evaluate(harness, "GlobalVariables.rtcmExamplePaths_Global = []");
        evaluate(harness, QString("GlobalVariables.newConfigAPIApproach = %1").arg(newConfigApi ? "true" : "false"));
    }

    // The module's service answers, but it cannot hand out its own option
    // file: the controller takes the keyword path.
    void forceKeywordPath() { service().script("Navigation.TUK.config.get", fake::Reply::fail("no option file")); }

    bool checked(const char* name) { return harness.property(name, "checked").toBool(); }
    bool enabled(const char* name) { return harness.property(name, "enabled").toBool(); }
    bool busy() { return pageValue(harness, "busy").toBool(); }
    bool showsStart() { return pageValue(harness, "showsStart").toBool(); }

    void clickSaveOptions()
    {
        QVERIFY(harness.click("saveRawCheck"));
        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(checked("saveRawCheck"));
        QVERIFY(checked("saveSolutionCheck"));
    }

    // Stops the run and waits until the page is ready again (download and
    // KML export over).
    void stopAndWaitReady()
    {
        QVERIFY(harness.click("startStopButton"));
        QTRY_VERIFY_WITH_TIMEOUT(showsStart(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!busy(), kRunTimeoutMs);
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startModule(), qPrintable(harness.lastError()));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(harness.moduleAddress(), harness.stationAddress()));
        if (!harness.module()->running())
            QVERIFY(harness.startModule());
        service().clearScripts();
        service().clearRequests();
        startKeywordServer();
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        keyword.reset();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    // --- options ------------------------------------------------------------------

    // The last run's rate and output type come back from the option file.
    void restoredOptions_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("outputOptions");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<bool>("binary");
        QTest::newRow("5 Hz, binary") << 5 << 0 << "Low"
                                      << "5" << true;
        QTest::newRow("55 Hz, binary") << 55 << 0 << "Medium"
                                       << "55" << true;
        QTest::newRow("105 Hz, NMEA") << 105 << 2 << "High"
                                      << "105" << false;
        QTest::newRow("20 Hz is no rate") << 20 << 2 << "Low"
                                          << "5" << false;
    }

    void restoredOptions()
    {
        QFETCH(int, rate);
        QFETCH(int, outputOptions);
        QFETCH(QString, label);
        QFETCH(QString, rateText);
        QFETCH(bool, binary);
        // The lines of the last run's option file that the page reads back.
        const QString conf = QString("customer_code =7  # 0:normal\n"
                                     "TUK-output_options =%1 # 0:UBX on both outputs\n"
                                     "TUK-solupdate_Hz   =%2 # Output-Rate in Hz\n")
                                 .arg(outputOptions)
                                 .arg(rate);
        QVERIFY(writeFile(PageHarness::dataFolder() + "/configs/ZELVO.conf", conf.toUtf8()));

        loadPage();
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("rateLabel"), label, 3000);
        QCOMPARE(pageValue(harness, "rateText").toString(), rateText);
        QCOMPARE(harness.property("rateSlider", "value").toDouble(), rateText.toDouble());
        QCOMPARE(checked("binaryRadio"), binary);
        QCOMPARE(checked("nmeaRadio"), !binary);
        QCOMPARE(pageValue(harness, "outputType").toInt(), binary ? 0 : 2);
        QCOMPARE(enabled("saveSolutionCheck"), binary);
        QVERIFY(!checked("saveSolutionCheck"));
        QCOMPARE(harness.text("customerCodeField"), QString("7"));
    }

    // The user's choices: the slider's three stops, and the NMEA output that
    // takes "Save solution files" away (so no KML export is ever asked for it).
    void userChoices_data()
    {
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("rateText");
        QTest::addColumn<bool>("nmea");
        QTest::newRow("55, NMEA") << 55 << "Medium"
                                  << "55" << true;
        QTest::newRow("105, binary") << 105 << "High"
                                     << "105" << false;
        QTest::newRow("5, NMEA") << 5 << "Low"
                                 << "5" << true;
    }

    void userChoices()
    {
        QFETCH(int, sliderValue);
        QFETCH(QString, label);
        QFETCH(QString, rateText);
        QFETCH(bool, nmea);
        loadPage();
        QObject* slider = harness.find("rateSlider");
        QVERIFY(slider);
        if (sliderValue == 5) {  // move away first, so that the move to 5 is a change
            slider->setProperty("value", 105);
            QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        }
        slider->setProperty("value", sliderValue);
        QVERIFY(QMetaObject::invokeMethod(slider, "moved"));
        QCOMPARE(harness.text("rateLabel"), label);
        QCOMPARE(pageValue(harness, "rateText").toString(), rateText);

        QVERIFY(harness.click("saveSolutionCheck"));
        QVERIFY(checked("saveSolutionCheck"));
        QVERIFY(harness.click(nmea ? "nmeaRadio" : "binaryRadio"));
        QCOMPARE(pageValue(harness, "outputType").toInt(), nmea ? 2 : 0);
        QCOMPARE(checked("saveSolutionCheck"), !nmea);
        QCOMPARE(enabled("saveSolutionCheck"), !nmea);
        if (nmea) {
            QVERIFY(harness.click("binaryRadio"));
            QVERIFY(enabled("saveSolutionCheck"));
            QVERIFY(!checked("saveSolutionCheck"));
        }
    }

    // --- failure boxes ------------------------------------------------------------

    void optionFileRefused()
    {
        forceKeywordPath();
        loadPage();
        setBranch(false);
        evaluate(harness, "GlobalVariables.rtcmRefStream = 'two\\nlines'");
        QVERIFY(harness.click("startStopButton"));
        QVERIFY(harness.isVisible("optionFileBox"));
        QCOMPARE(harness.property("optionFileBox", "text").toString(),
                 QString("A problem encountered: (Config-) files wasn't creatable, because TCP-Connection "
                         "failed.\nPlease try again."));
        QVERIFY(showsStart());
        QVERIFY(!busy());
        QTest::qWait(200);
        QVERIFY(keyword->commandLines().empty());
    }



    // --- console ------------------------------------------------------------------

    // An all-day run keeps the console below one million characters.
};

QTEST_MAIN(TestPagesRunLive)
#include "tst_pages_run_live.moc"
