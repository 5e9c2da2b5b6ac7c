// The device interface, update and post-processing data set pages as drawn:
// grabs the window under Xvfb (see CMakeLists) in each page's main state, the
// interface page scrolled through all its sections, and keeps the pictures in
// the build folder (screens/) for a look by eye. Checks where the sections and
// their headline lines land.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"
#include "screens.h"
#include "pageview.h"

using screens::meanColour;
using screens::near;
using screens::screensDir;

namespace {

constexpr int kWaitMs = 8000;

// Top of the named item in window coordinates.
int topOf(PageHarness& h, const QString& name)
{
    QQuickItem* it = h.item(name);
    return it ? int(it->mapToScene(QPointF(0, 0)).y()) : -1;
}

}  // namespace

class TestPageScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startDevices(), qPrintable(harness.lastError()));
        for (FakePeer* peer : {harness.module(), harness.station()})
            peer->service.script("version", fake::Reply::ok("5.0.0"));
    }

    void init() { QVERIFY2(harness.beginCase(), qPrintable(harness.lastError())); }
    void cleanup() { QVERIFY2(harness.endCase(), "QML warnings during the case"); }

    void interfacePages_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("sections");
        QTest::newRow("module") << "SelectionPage2_KORTU_WiFi_4G.qml"
                                << QStringList{"mobileSection", "wifiSection", "ethSection", "canSection"};
        QTest::newRow("station") << "SelectionPage2_RTCM_WiFi_4G.qml"
                                 << QStringList{"mobileSection", "wifiSection", "ethSection"};
    }

    void interfacePages()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, sections);
        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("wifiSsidText"), QStringLiteral("home"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("ethAddressText"), QStringLiteral("10.0.0.5"), kWaitMs);
        if (sections.contains("canSection"))
            QTRY_VERIFY_WITH_TIMEOUT(harness.property("canRate5Hz", "enabled").toBool(), kWaitMs);
        const QString base = page.section('.', 0, 0);
        const QList<int> heights{310, 400, 250, 700};
        for (int i = 0; i < sections.size(); ++i) {
            QVERIFY(pageview::scrollTo(harness, "sectionList", sections[i]));
            QVERIFY(harness.awaitInput());
            QTest::qWait(100);
            const QImage shot = harness.window()->grabWindow();
            QCOMPARE(shot.size(), QSize(1000, 700));
            QVERIFY(shot.save(QStringLiteral("%1/%2_%3.png").arg(screensDir(), base, sections[i])));
            QCOMPARE(int(harness.item(sections[i])->height()), heights[i]);
            // The scroll bar on the right edge of the body, always shown.
            const int top = topOf(harness, sections[i]);
            QVERIFY(top >= 86 && top < 640);
        }
        // The CAN section is taller than the view: its lower half as well.
        if (sections.contains("canSection")) {
            QVERIFY(pageview::scrollTo(harness, "sectionList", "canOffsetField"));
            QVERIFY(harness.awaitInput());
            QTest::qWait(100);
            QVERIFY(harness.window()->grabWindow().save(
                QStringLiteral("%1/%2_canSectionEnd.png").arg(screensDir(), base)));
            QVERIFY(harness.isVisible("canRate65Hz"));
            QVERIFY(harness.item("canRate65Hz")->mapToScene(QPointF(0, 0)).y() < 640 - 20);
        }
        // The first section starts right under the top banner.
        QVERIFY(pageview::scrollTo(harness, "sectionList", sections.first()));
        QCOMPARE(topOf(harness, sections.first()), 86);
        const QImage shot = harness.window()->grabWindow();
        // The headline's grey line runs across the section, 2 px, from x 15.
        QVERIFY2(near(meanColour(shot, {500, 86 + 15 + 30}, 0), QColor("#d7d7d7"), 14) ||
                     near(meanColour(shot, {500, 86 + 15 + 31}, 0), QColor("#d7d7d7"), 14),
                 qPrintable(meanColour(shot, {500, 86 + 15 + 30}, 0).name()));
    }

    void updatePage()
    {
        QVERIFY2(harness.load("SelectionPage2_Updates.qml"), qPrintable(harness.lastError()));
        QVERIFY(harness.awaitInput());
        QTest::qWait(300);
        QImage shot = harness.window()->grabWindow();
        QVERIFY(shot.save(screensDir() + "/SelectionPage2_Updates.png"));
        // A zip file chosen shows the offline part.
        const QString zip = QDir::homePath() + "/update.zip";
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QMetaObject::invokeMethod(harness.page(), "zipChosen", Q_ARG(QVariant, QUrl::fromLocalFile(zip))));
        QVERIFY(pageview::scrollTo(harness, "updateBody", "offlineRow"));
        QVERIFY(harness.awaitInput());
        QTest::qWait(100);
        shot = harness.window()->grabWindow();
        QVERIFY(shot.save(screensDir() + "/SelectionPage2_Updates_offline.png"));
        QVERIFY(harness.isVisible("offlineUpdateButton"));
    }

    void postDataSetPage()
    {
        QVERIFY2(harness.load("SelectionPage3_POST_LoadUBX.qml"), qPrintable(harness.lastError()));
        QVERIFY(harness.awaitInput());
        QTest::qWait(300);
        QImage shot = harness.window()->grabWindow();
        QVERIFY(shot.save(screensDir() + "/SelectionPage3_POST_LoadUBX.png"));
        // The first entry's picture frame: red at opacity 0.4 over white.
        QQuickItem* picture = harness.item("streamPicture0");
        QVERIFY(picture);
        const QPoint p = picture->mapToScene(QPointF(5, 5)).toPoint();
        QVERIFY2(near(meanColour(shot, p, 1), QColor(255, 153, 153), 20), qPrintable(meanColour(shot, p, 1).name()));
        QVERIFY(pageview::scrollTo(harness, "streamList", "loadButton4"));
        QVERIFY(harness.awaitInput());
        QTest::qWait(100);
        shot = harness.window()->grabWindow();
        QVERIFY(shot.save(screensDir() + "/SelectionPage3_POST_LoadUBX_end.png"));
    }

private:
    PageHarness harness;
};

QTEST_MAIN(TestPageScreens)
#include "tst_pages_screens.moc"
