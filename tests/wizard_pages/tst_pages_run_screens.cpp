// The three run pages as drawn: grabs the window under Xvfb (see
// CMakeLists) in the pages' main states, keeps the pictures in the build
// folder (screens/) for a look by eye, and checks where the left column, the
// round button, the console and the LTE bars land.
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "runpages_support.h"
#include "screens.h"

using namespace runpages;

using screens::meanColour;
using screens::sceneRect;
using screens::screensDir;

class TestPagesRunScreens : public QObject {
    Q_OBJECT

    PageHarness harness;

    QImage grab(const QString& name)
    {
        // The page as the user sees it, once no wait layer covers it.
        harness.awaitInput();
        QTest::qWait(300);
        const QImage shot = harness.window()->grabWindow();
        if (!shot.isNull())
            shot.save(screensDir() + "/" + name + ".png");
        return shot;
    }

    // What every run page shares: the left column of 35 %, the round button
    // 110 from the column's left, the console over the right 65 %.
    void checkRunLayout(const QImage& shot, bool startShown)
    {
        const QRectF console = sceneRect(harness.item("console"));
        QCOMPARE(console, QRectF(350, 86, 650, 554));
        const QRectF button = sceneRect(harness.item("startStopButton"));
        QCOMPARE(button.size(), QSizeF(80, 80));
        QCOMPARE(button.x(), (350 - 315) / 2.0 + 110);
        QVERIFY(button.bottom() < 640);
        // Start is green, stop is red; the console's background is dark.
        const QColor centre = meanColour(shot, button.center().toPoint() + QPoint(-26, 0));
        if (startShown)
            QVERIFY2(centre.green() > centre.red() + 40, qPrintable(centre.name()));
        else
            QVERIFY2(centre.red() > centre.green() + 40, qPrintable(centre.name()));
        const QColor background = meanColour(shot, QPoint(980, 600));
        QVERIFY2(background.lightness() < 110, qPrintable(background.name()));
        // The whole left column lies between the banners.
        QVERIFY(sceneRect(harness.item("throttlingText")).top() < 640);
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startDevices(), qPrintable(harness.lastError()));
    }

    void init() { QVERIFY2(harness.beginCase(), qPrintable(harness.lastError())); }
    void cleanup() { QVERIFY2(harness.endCase(), "QML warnings during the case"); }

    void liveRunPage()
    {
        // The module's reception is the three bars planted below, so that a
        // status poll landing between the planting and the picture (as one
        // may on a busy machine) draws the same bars.
        harness.module()->device.modify([](fake::DeviceState& s) { s.lteReception = "3"; });
        QVERIFY2(harness.load("SelectionPage8_KORTU_Start_TUK.qml"), qPrintable(harness.lastError()));
        QImage shot = grab("live_run_ready");
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), QSize(1000, 700));
        checkRunLayout(shot, true);

        // LTE bars at the top banner's right, bottom-aligned, 8 to 40 high.
        const QRectF bar5 = sceneRect(harness.item("lteBar5"));
        QCOMPARE(bar5.right(), 990.0);
        QCOMPARE(bar5.top(), 10.0);
        QCOMPARE(bar5.size(), QSizeF(8, 40));
        QCOMPARE(sceneRect(harness.item("lteBar1")).bottom(), bar5.bottom());

        // Running with output, a download under way and three LTE bars.
        evaluate(harness, "showsStart = false");
        evaluate(harness, "lteColours = ['green', 'green', 'green', 'white', 'white']");
        QObject* console = harness.find("console");
        for (int i = 0; i < 40; ++i)
            QMetaObject::invokeMethod(console, "insertAtEnd",
                                      Q_ARG(QVariant, QString("epoch %1  lat 48.1250000 lon 11.5000000 h 300.5 "
                                                              "RTK-Fixed\n")
                                                          .arg(i)));
        evaluate(harness, "downloadRow.showFull(); downloadRow.value = 0.6; kmlRow.showFull(); kmlRow.value = 0.25");
        evaluate(harness, "busy = true");
        // Such a poll, landing now.
        QSignalSpy reception(harness.network(), SIGNAL(send_4GReception(int)));
        evaluate(harness, "network_connection.getSystemStatus(device)");
        QTRY_VERIFY_WITH_TIMEOUT(!reception.isEmpty(), 20000);
        evaluate(harness, "throttlingText.text = 'KORTU-MODULE INSTABLE:\\n* Under-Voltage\\n'");
        shot = grab("live_run_running");
        checkRunLayout(shot, false);
        QVERIFY(sceneRect(harness.item("kmlRow")).bottom() < 640);
        QVERIFY(sceneRect(harness.item("throttlingText")).bottom() < 640);
        QVERIFY(near(meanColour(shot, sceneRect(harness.item("lteBar1")).center().toPoint(), 1), QColor("green")));
        evaluate(harness, "busy = false");
        harness.module()->device.modify([](fake::DeviceState& s) { s.lteReception = "23"; });
    }

    void calibrationPage()
    {
        QVERIFY2(harness.load("SelectionPage5_RTCM_Start_Calib.qml"), qPrintable(harness.lastError()));
        QImage shot = grab("calibration_ready");
        checkRunLayout(shot, true);
        evaluate(harness, "showsStart = false");
        QObject* console = harness.find("console");
        for (int i = 0; i < 20; ++i)
            QMetaObject::invokeMethod(console, "appendParagraph",
                                      Q_ARG(QVariant, QString("calibrating epoch %1 of 180").arg(i)));
        shot = grab("calibration_running");
        checkRunLayout(shot, false);
    }

    void postProcessingPage()
    {
        QVERIFY2(harness.load("SelectionPage6_POST_Start_TUK.qml"), qPrintable(harness.lastError()));
        QImage shot = grab("post_start_ready");
        checkRunLayout(shot, true);
        evaluate(harness, "kmlRow.showFull(); kmlRow.value = 0.5");
        QObject* console = harness.find("console");
        QMetaObject::invokeMethod(console, "insertAtEnd",
                                  Q_ARG(QVariant, QString("Zelvo RTK Position- and Attitude Output:\n\ntuk: started\n")));
        shot = grab("post_start_export");
        checkRunLayout(shot, true);
    }

private:
    static bool near(const QColor& a, const QColor& b, int tolerance = 40)
    {
        return screens::near(a, b, tolerance);
    }
};

QTEST_MAIN(TestPagesRunScreens)
#include "tst_pages_run_screens.moc"
