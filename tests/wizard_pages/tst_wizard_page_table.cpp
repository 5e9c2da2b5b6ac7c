// Every page of the page table loads in the main window with the real
// FileIO, Network and TUKtoKML against the fake devices, without a single QML
// warning, and shows its step, title and back arrow as the table says. Pages
// that are not built yet are skipped by name.
#include <QFile>
#include <QQuickItem>
#include <QtTest>

#include "pageharness.h"

// Qt Test calls initTestCase() once, then init(), loadsWithoutWarnings() and cleanup() for each
// row that loadsWithoutWarnings_data() adds. The fake module and station start once and serve all
// rows through the shared harness, while the data folder, the address table and the loaded page
// are set up anew per row. A new page needs only a new row in the table.
class TestWizardPageTable : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY(harness.startModule());
        QVERIFY(harness.startStation());
    }

    // The address table is written after the reset so that it lands in the fresh folder, and it
    // needs the fakes from initTestCase() already running, as it holds their addresses. Warnings
    // left from the previous row are dropped last, so they don't count against this one.
    void init()
    {
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(harness.moduleAddress(), harness.stationAddress()));
        PageHarness::takeAllWarnings();
    }

    // A failed check or a skip returns early from the test body, and this still unloads the page.
    // After a row that passes it is the second unload, so unload() must cope with no page being
    // loaded.
    void cleanup() { harness.unload(); }

    void loadsWithoutWarnings_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<bool>("backArrow");
        struct Row {
            const char* page;
            const char* step;
            const char* title;
            const char* variant;
            bool back;
        };
        // The step texts are compared character for character, including the sup tags and the
        // trailing space.
        const Row rows[] = {
            {"SelectionPage1", "1<sup>st</sup> STEP: ", "Select your desired Mode", "S", false},
            {"SelectionPage2_KORTU_WiFi_4G", "2<sup>nd</sup> STEP: ", "Interface Settings of KORTU-Module", "M", true},
            {"SelectionPage3_KORTU_Att_Dim", "3<sup>rd</sup> STEP: ", "Select Attitude-Dimensionality", "M", true},
            {"SelectionPage4_KORTU_Antenna", "4<sup>th</sup> STEP: ", "Proving Antenna-Connections of KORTU-Module",
             "M", true},
            {"SelectionPage5_KORTU_Rover_Dim", "5<sup>th</sup> STEP: ", "GNSS-Antenna Dimensions in Rover's body-frame",
             "M", true},
            {"SelectionPage6_KORTU_RTCMStream", "6<sup>th</sup> STEP: ", "Define RTCM-Station Input-Stream", "M", true},
            {"SelectionPage7_KORTU_Apriori", "7<sup>th</sup> STEP: ", "Settings for a priori information", "M", true},
            {"SelectionPage8_KORTU_Start_TUK", "8<sup>th</sup> STEP: ", "Starting Zelvo Sensor Fusion", "M", true},
            {"SelectionPage2_RTCM_WiFi_4G", "2<sup>nd</sup> STEP: ", "Interface Settings of Zelvo RTCM-Station", "R",
             true},
            {"SelectionPage3_RTCM_Antenna", "3<sup>rd</sup> STEP: ", "RTCM Antenna Connection", "R", true},
            {"SelectionPage4_RTCM_Calib_Modus", "4<sup>th</sup> STEP: ", "Select Mode for calibrating RTCM Base Station",
             "R", true},
            {"SelectionPage5_RTCM_Start_Calib", "5<sup>th</sup> STEP: ", "Starting Calibration of Zelvo RTCM-Station",
             "R", true},
            {"SelectionPage2_Updates", "2<sup>nd</sup> STEP: ", "Update your Zelvo Devices", "S", true},
            {"SelectionPage2_POST_Att_Dim", "2<sup>nd</sup> STEP: ", "Select Attitude-Dimensionality", "P", true},
            {"SelectionPage3_POST_LoadUBX", "3<sup>rd</sup> STEP: ", "Load Sensor Raw Datasets", "P", true},
            {"SelectionPage4_POST_Rover_Dim", "4<sup>th</sup> STEP: ", "GNSS-Antenna Dimensions in Rover's body-frame",
             "P", true},
            {"SelectionPage5_POST_Apriori", "5<sup>th</sup> STEP: ", "Settings for a priori information", "P", true},
            {"SelectionPage6_POST_Start_TUK", "6<sup>th</sup> STEP: ", "Starting Zelvo Sensor Fusion", "P", true},
        };
        // The bare name becomes the row's tag, and with the suffix the file to load:
        // "SelectionPage1" gives "SelectionPage1.qml". The values must be streamed in the order
        // and with the types of the addColumn calls above.
        for (const Row& r : rows)
            QTest::newRow(r.page) << QString::fromLatin1(r.page) + ".qml" << QString::fromLatin1(r.step)
                                  << QString::fromUtf8(r.title) << QString::fromLatin1(r.variant) << r.back;
    }

    void loadsWithoutWarnings()
    {
        QFETCH(QString, page);
        QFETCH(QString, step);
        QFETCH(QString, title);
        QFETCH(QString, variant);
        QFETCH(bool, backArrow);
        // Looks in the compiled-in resources, for example ":/SelectionPage1.qml". The skip ends
        // this row only; a page that gets renamed must be renamed in the table too, or its row is
        // skipped.
        if (!QFile::exists(":/" + page))
            QSKIP(qPrintable(page + " is not built yet"));

        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        QCOMPARE(harness.currentPage(), page);
        QVERIFY(harness.io());
        QVERIFY(harness.network());
        QCOMPARE(harness.text("stepText"), step);
        QCOMPARE(harness.text("pageTitle"), title);
        QCOMPARE(harness.page()->property("variant").toString(), variant);
        QCOMPARE(harness.isVisible("backArrow"), backArrow);
        // Let the load calls and their first answers arrive, then leave the page.
        QTest::qWait(300);
        // Unloading before the check makes warnings raised while the page is torn down count as
        // well; in cleanup() they would come after it.
        harness.unload();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), qPrintable(page + " produced QML warnings"));
    }

private:
    PageHarness harness;
};

QTEST_MAIN(TestWizardPageTable)
#include "tst_wizard_page_table.moc"
