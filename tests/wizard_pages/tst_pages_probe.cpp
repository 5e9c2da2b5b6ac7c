// Attitude pages and receiver probing pages: the antenna count chosen, the
// two ways of probing (stream information of newer module software, the
// legacy probe through the keyword server), the station's connection box.

#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

#include "pageharness.h"
#include "pagestate.h"

using pagestate::global;
using pagestate::loadWithState;

namespace {

const QString kProbeModule = QStringLiteral("SelectionPage4_KORTU_Antenna.qml");

}  // namespace

class PagesProbe : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }

    void attitudeChoice_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("next");
        QTest::newRow("real-time, one antenna") << "SelectionPage3_KORTU_Att_Dim.qml" << 0
                                                << "SelectionPage4_KORTU_Antenna.qml";
        QTest::newRow("real-time, three antennas") << "SelectionPage3_KORTU_Att_Dim.qml" << 2
                                                   << "SelectionPage4_KORTU_Antenna.qml";
        QTest::newRow("post-processing, two antennas") << "SelectionPage2_POST_Att_Dim.qml" << 1
                                                       << "SelectionPage3_POST_LoadUBX.qml";
    }
    // The page opens with no entry chosen (an earlier choice stays stored
    // until a click); a click stores the antenna count and moves on.
    void attitudeChoice()
    {
        QFETCH(QString, page);
        QFETCH(int, entry);
        QFETCH(QString, next);
        PageHarness h;
        QVERIFY2(loadWithState(h, page, {{"kortu_att_dim", 2}}), qPrintable(h.lastError()));
        QCOMPARE(h.property("attitudeList", "currentIndex").toInt(), -1);
        QCOMPARE(h.text("attitudeHeadline2"), QStringLiteral("ATTITUDE: 3-DIMENSIONAL (Heading/Pitch/Roll)"));
        QCOMPARE(h.text("attitudeDescription1"), QStringLiteral("Select IF TWO GNSS-Antennas are mounted on the ROVER"));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), 2);

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click(QStringLiteral("attitudeEntryArea%1").arg(entry)));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), entry + 1);
        QVERIFY(pagestate::movedTo(h, moved, next));
        if (next.contains(QStringLiteral("_KORTU_")))
            QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Going back to the attitude page withdraws the antenna count.
    void backClearsAntennaCount()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, kProbeModule, {{"kortu_att_dim", 3}}), qPrintable(h.lastError()));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("backArrow"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage3_KORTU_Att_Dim.qml")));
        QCOMPARE(global(h, "kortu_att_dim").toInt(), 0);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

};

QTEST_MAIN(PagesProbe)
#include "tst_pages_probe.moc"
