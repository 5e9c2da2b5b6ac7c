// The frame as drawn: grabs the window under Xvfb (see CMakeLists) and checks
// where banners, buttons and the explanation popup land. The pictures are
// kept in the build folder (screens/) for a look by eye.
#include <QCursor>
#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"
#include "screens.h"

using screens::meanColour;
using screens::near;
using screens::screensDir;

class TestWizardScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(harness.startDevices(), qPrintable(harness.lastError()));
    }

    void init() { QVERIFY2(harness.beginCase(), qPrintable(harness.lastError())); }
    void cleanup() { QVERIFY2(harness.endCase(), "QML warnings during the case"); }

    void startPage()
    {
        QVERIFY2(harness.load("SelectionPage1.qml"), qPrintable(harness.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(harness.property("modeList", "count").toInt(), 3, 15000);
        // The real pointer moved over the third entry, its events still on the
        // way when the test hovers the second (as on a busy machine).
        QCursor::setPos(harness.window()->mapToGlobal(QPoint(700, 500)));
        QVERIFY2(harness.hover("modeEntry1"), qPrintable(harness.lastError()));
        // The highlight springs to the entry; wait until it rests there.
        auto* highlight = qvariant_cast<QQuickItem*>(harness.property("modeList", "highlightItem"));
        QVERIFY(highlight);
        for (int settled = 0; settled < 3;) {
            QTRY_VERIFY2_WITH_TIMEOUT(qAbs(highlight->y() - 160) < 0.5,
                                      qPrintable(QStringLiteral("highlight at %1, entry %2 of %3")
                                                     .arg(highlight->y())
                                                     .arg(harness.property("modeList", "currentIndex").toInt())
                                                     .arg(harness.property("modeList", "count").toInt())),
                                      10000);
            QTest::qWait(100);
            settled = qAbs(highlight->y() - 160) < 0.5 ? settled + 1 : 0;
        }
        const QImage shot = harness.window()->grabWindow();
        QVERIFY(!shot.isNull());
        QCOMPARE(shot.size(), QSize(1000, 700));
        QVERIFY(shot.save(screensDir() + "/start_page.png"));

        // Settings button in the page colour at the bottom left, the separator
        // line under the top banner, the highlight behind the second entry.
        QVERIFY(near(meanColour(shot, {65, 652}, 2), QColor("#456285")));
        QVERIFY(near(meanColour(shot, {500, 83}, 1), QColor("#d7d7d7")));
        QVERIFY(near(meanColour(shot, {900, 86 + 160 + 140}), QColor("#eeeeee")));
        QVERIFY(near(meanColour(shot, {900, 86 + 140}), QColor("white")));
    }

    void popupInsideTheWindow_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QRect>("area");
        QTest::newRow("S") << "SelectionPage1.qml" << QRect(500, 150, 500, 500);
        QTest::newRow("M") << "TestFrameM.qml" << QRect(350, 0, 650, 650);
    }

    void popupInsideTheWindow()
    {
        QFETCH(QString, page);
        QFETCH(QRect, area);
        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        // The page as the user sees it once its entry reads are over.
        QVERIFY2(harness.awaitInput(), qPrintable(harness.lastError()));
        QTest::qWait(500);
        const QImage before = harness.window()->grabWindow();
        QVERIFY2(harness.hover("statusArea"), qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.property("explanationPopup", "opened").toBool());
        const QImage shot = harness.window()->grabWindow();
        QVERIFY(shot.save(screensDir() + "/popup_" + page.section('.', 0, 0) + ".png"));

        // The popup's light background fills its square, flush with the right
        // edge; left of it the page is unchanged.
        const QColor background = meanColour(shot, area.topLeft() + QPoint(area.width() - 8, 8));
        QVERIFY2(background.lightness() > 200, qPrintable(background.name()));
        for (QPoint p : {area.topLeft() + QPoint(6, 6), area.bottomLeft() + QPoint(6, -6),
                         area.bottomRight() + QPoint(-6, -6)})
            QVERIFY2(near(meanColour(shot, p, 2), background), qPrintable(QString("%1,%2").arg(p.x()).arg(p.y())));
        const QPoint outside(area.left() - 20, area.top() + 200);
        QCOMPARE(meanColour(shot, outside, 2), meanColour(before, outside, 2));
    }

private:
    PageHarness harness;
};

QTEST_MAIN(TestWizardScreens)
#include "tst_wizard_screens.moc"
