// Antenna-position and a-priori pages: fields and their shared values, the
// grid drawing, the lever-arm dialog and what the pages read from the option
// file and the module.

#include <QGuiApplication>
#include <QLocale>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>
#include <cmath>

#include "pageharness.h"
#include "pagestate.h"

using pagestate::global;
using pagestate::loadWithState;

namespace {

const QString kRoverPost = QStringLiteral("SelectionPage4_POST_Rover_Dim.qml");
const QString kRoverLive = QStringLiteral("SelectionPage5_KORTU_Rover_Dim.qml");
const QString kAprioriPost = QStringLiteral("SelectionPage5_POST_Apriori.qml");
const QString kAprioriLive = QStringLiteral("SelectionPage7_KORTU_Apriori.qml");

QVariantMap antennas(int count, const QList<double>& xyz)
{
    QVariantMap m{{QStringLiteral("kortu_att_dim"), count}};
    const char* names[] = {"valueAX", "valueAY", "valueAZ", "valueBX", "valueBY", "valueBZ",
                           "valueCX", "valueCY", "valueCZ"};
    for (int i = 0; i < xyz.size() && i < 9; ++i)
        m.insert(QString::fromLatin1(names[i]), xyz.at(i));
    return m;
}

// Number of grid intervals drawn: the highest index with a horizontal line.
int gridIntervals(PageHarness& h)
{
    int i = 0;
    while (h.item(QStringLiteral("gridLineH%1").arg(i + 1)))
        ++i;
    return i;
}

QStringList gridLabels(PageHarness& h)
{
    QStringList labels;
    for (int i = 0; h.item(QStringLiteral("gridLabelY%1").arg(i)); ++i)
        labels << h.text(QStringLiteral("gridLabelY%1").arg(i));
    return labels;
}

}  // namespace

class PagesGeometry : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }
    void cleanup() { QLocale::setDefault(QLocale::c()); }

    // Stored positions are shown when the page opens, and the grid is drawn
    // from them: A (0, 0), B (50, 0), C (0, 30) give spacing 5 from 0 to 50.
    void roverShowsStoredPositionsOnTheirGrid()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost, antennas(3, {0, 0, 0, 50, 0, 0, 0, 30, 0})), qPrintable(h.lastError()));
        QCOMPARE(h.text("antenna2X"), QStringLiteral("50"));
        QCOMPARE(h.text("antenna3Y"), QStringLiteral("30"));
        QCOMPARE(h.text("antenna1XNote"), QStringLiteral("[cm]"));
        QVERIFY(h.isVisible("forwardArrow"));

        QCOMPARE(gridIntervals(h), 10);
        QCOMPARE(gridLabels(h).first(), QStringLiteral("0"));
        QCOMPARE(gridLabels(h).last(), QStringLiteral("50"));
        const double s = h.item("roverGrid")->width();
        QCOMPARE(h.item("marker1")->position(), QPointF(-50, s - 50));
        QCOMPARE(h.item("marker2")->position(), QPointF(-50, -50));
        QCOMPARE(h.item("marker3")->position(), QPointF(0.6 * s - 50, s - 50));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Whatever the positions, the grid has at least one interval, holds the
    // origin, and every marker lands on finite coordinates inside it.
    void roverGridForAnyPositions_data()
    {
        QTest::addColumn<QList<double>>("xy");  // X, Y of antennas 1..3
        QTest::addColumn<int>("intervals");
        QTest::addColumn<QString>("lowest");
        QTest::addColumn<QString>("highest");
        QTest::newRow("all zero") << QList<double>{0, 0, 0, 0, 0, 0} << 1 << "0" << "1";
        QTest::newRow("all equal") << QList<double>{7, 7, 7, 7, 7, 7} << 7 << "0" << "7";
        QTest::newRow("all negative") << QList<double>{-15, -30, -20, -25, -30, -30} << 6 << "-30" << "0";
        QTest::newRow("-15 beside 120") << QList<double>{-15, 0, 120, 0, 0, 0} << 14 << "-20" << "120";
        QTest::newRow("large") << QList<double>{900, -900, 0, 0, 0, 0} << 18 << "-900" << "900";
    }
    void roverGridForAnyPositions()
    {
        QFETCH(QList<double>, xy);
        QFETCH(int, intervals);
        QFETCH(QString, lowest);
        QFETCH(QString, highest);
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost,
                               antennas(3, {xy[0], xy[1], 0, xy[2], xy[3], 0, xy[4], xy[5], 0})),
                 qPrintable(h.lastError()));
        QCOMPARE(gridIntervals(h), intervals);
        QCOMPARE(gridLabels(h).first(), lowest);
        QCOMPARE(gridLabels(h).last(), highest);
        QVERIFY(gridLabels(h).contains(QStringLiteral("0")));
        const double s = h.item("roverGrid")->width();
        for (const char* m : {"marker1", "marker2", "marker3"}) {
            QQuickItem* marker = h.item(m);
            QVERIFY2(pagestate::isFinite(marker), m);
            QVERIFY2(marker->x() >= -50 - 1e-6 && marker->x() <= s - 50 + 1e-6, m);
            QVERIFY2(marker->y() >= -50 - 1e-6 && marker->y() <= s - 50 + 1e-6, m);
        }
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Numbers are typed with a point whatever the user's locale. A field keeps
    // what was typed: a comma, a third decimal or a number out of range is
    // never turned into another number, the field says its rule and nothing
    // is stored until it is right; a lone "-" holds no value.
    void roverFieldsTakeNumbersInTheCLocale()
    {
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost, antennas(1, {})), qPrintable(h.lastError()));
        QVERIFY(!h.isVisible("forwardArrow"));
        QCOMPARE(h.text("antenna1XNote"), QStringLiteral("Please define!"));

        QVERIFY(h.typeText("antenna1X", "1,5"));
        QCOMPARE(h.text("antenna1X"), QStringLiteral("1,5"));
        QVERIFY(h.text("antenna1XNote").contains("-999 to 999"));
        QVERIFY(h.typeText("antenna1Y", "-2.257"));
        QCOMPARE(h.text("antenna1Y"), QStringLiteral("-2.257"));
        QVERIFY(h.typeText("antenna1Z", "1000"));
        QCOMPARE(h.text("antenna1Z"), QStringLiteral("1000"));
        QCOMPARE(global(h, "valueAX").toDouble(), -1.0);
        QCOMPARE(global(h, "valueAY").toDouble(), -1.0);
        QCOMPARE(global(h, "valueAZ").toDouble(), -1.0);
        // The arrow shows and names the first field to fix instead of moving on.
        QVERIFY(h.isVisible("forwardArrow"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(h.property("inputProblemBox", "text").toString().contains("GNSS-Antenna 1, X-axis"));
        QCOMPARE(moved.count(), 0);
        QVERIFY(h.find("inputProblemBox")->setProperty("visible", false));
        h.window()->requestActivate();
        QTRY_COMPARE(QGuiApplication::focusWindow(), h.window());

        QVERIFY(h.typeText("antenna1X", "1.5"));
        QVERIFY(h.typeText("antenna1Y", "-2.5"));
        QVERIFY(h.typeText("antenna1Z", "100"));
        QCOMPARE(h.text("antenna1XNote"), QStringLiteral("[cm]"));
        QCOMPARE(global(h, "valueAX").toDouble(), 1.5);
        QCOMPARE(global(h, "valueAY").toDouble(), -2.5);
        QCOMPARE(global(h, "valueAZ").toDouble(), 100.0);
        QVERIFY(h.isVisible("forwardArrow"));

        QVERIFY(h.typeText("antenna1Z", "-"));
        QCOMPARE(h.text("antenna1ZNote"), QStringLiteral("Please define!"));
        QVERIFY(!h.isVisible("forwardArrow"));
        QCOMPARE(global(h, "valueAZ").toDouble(), 100.0);  // the last number stays stored
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The lever arms come from the option file into the dialog and the shared
    // values; Cancel puts the stored values back, Ok stores the fields.
    void roverLeverArmDialog()
    {
        QVERIFY(pagestate::writeOptionFile("TUK-imu1_pos_body      =0.1,-0.05,0.0    # [m]\n"
                                           "TUK-lidar_pos_body\t=0.25,0,1.5   # [m]\n"));
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost, {{"kortu_att_dim", 1}, {"camX", 7.5}}), qPrintable(h.lastError()));
        QCOMPARE(h.text("lever_imuX"), QStringLiteral("10"));
        QCOMPARE(h.text("lever_imuY"), QStringLiteral("-5"));
        QCOMPARE(h.text("lever_lidarZ"), QStringLiteral("150"));
        QCOMPARE(global(h, "imuY").toDouble(), -5.0);
        QCOMPARE(global(h, "lidarX").toDouble(), 25.0);
        // A value in force that the file does not hold is shown too.
        QCOMPARE(h.text("lever_camX"), QStringLiteral("7.5"));

        QVERIFY(h.click("extraButton"));
        QTRY_VERIFY(h.property("leverArmDialog", "opened").toBool());
        QVERIFY(h.typeText("lever_lpsY", "12.5"));
        QVERIFY(h.typeText("lever_camX", "3"));
        QVERIFY(h.click("leverCancelButton"));
        QTRY_VERIFY(!h.property("leverArmDialog", "visible").toBool());
        QTRY_COMPARE(h.text("lever_lpsY"), QStringLiteral("0"));
        QCOMPARE(h.text("lever_camX"), QStringLiteral("7.5"));
        QCOMPARE(global(h, "lpsY").toDouble(), 0.0);

        QVERIFY(h.click("extraButton"));
        QTRY_VERIFY(h.property("leverArmDialog", "opened").toBool());
        QVERIFY(h.typeText("lever_lpsY", "12.5"));
        QVERIFY(h.typeText("lever_odoRZ", "-40"));
        QVERIFY(h.click("leverOkButton"));
        QTRY_VERIFY(!h.property("leverArmDialog", "visible").toBool());
        QCOMPARE(global(h, "lpsY").toDouble(), 12.5);
        QCOMPARE(global(h, "odoRZ").toDouble(), -40.0);
        QCOMPARE(h.text("lever_lpsY"), QStringLiteral("12.5"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // AUTO-SET takes the antenna positions of the last option file; with
    // one antenna the hidden antennas do not hold the forward arrow back, and
    // forward moves on to the a-priori page.
    void roverAutoSetAndForward()
    {
        QVERIFY(pagestate::writeOptionFile("TUK-rcv1_pos_body      =0.5,0.25,0.1    # [m] x,y,z\n"));
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost, antennas(1, {})), qPrintable(h.lastError()));
        QVERIFY(!h.isVisible("antenna2X"));
        QVERIFY(h.click("autoSetButton"));
        QCOMPARE(h.text("antenna1X"), QStringLiteral("50"));
        QCOMPARE(h.text("antenna1Y"), QStringLiteral("25"));
        QCOMPARE(h.text("antenna1Z"), QStringLiteral("10"));
        QCOMPARE(global(h, "valueAX").toDouble(), 50.0);
        QVERIFY(h.isVisible("forwardArrow"));

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QVERIFY(pagestate::movedTo(h, moved, kAprioriPost));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // With the newer interface the real-time page shows the module's geometry
    // (metres to centimetres), hides AUTO-SET and writes the fields back to the
    // module on forward.
    void roverReadsAndWritesModuleGeometry()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("Navigation.tuk.rcv1.posBody.x", 0, "0.125");
        device.setProperty("Navigation.tuk.rcv1.posBody.y", 0, "-0.5");
        device.setProperty("Navigation.tuk.rcv1.posBody.z", 0, "1.07");
        device.setProperty("Navigation.tuk.imu.posBody.y", 0, "0.3");
        QVERIFY2(loadWithState(h, kRoverLive, {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("antenna1X"), QStringLiteral("12.5"));
        QCOMPARE(h.text("antenna1Y"), QStringLiteral("-50"));
        QCOMPARE(h.text("antenna1Z"), QStringLiteral("107"));
        QCOMPARE(h.text("lever_imuY"), QStringLiteral("30"));
        QCOMPARE(global(h, "imuY").toDouble(), 30.0);
        QVERIFY(!h.isVisible("autoSetButton"));

        QVERIFY(h.typeText("antenna1Y", "20"));
        // A typed tenth of a centimetre reaches the module whole.
        QVERIFY(h.click("extraButton"));
        QTRY_VERIFY(h.property("leverArmDialog", "opened").toBool());
        QVERIFY(h.typeText("lever_imuX", "-12.3"));
        QVERIFY(h.click("leverOkButton"));
        QTRY_VERIFY(!h.property("leverArmDialog", "visible").toBool());
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_COMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("0.200"));
        QCOMPARE(device.property("Navigation.tuk.rcv1.posBody.x").value, std::string("0.125"));
        QCOMPARE(device.property("Navigation.tuk.imu.posBody.x").value, std::string("-0.123"));
        QCOMPARE(device.property("Navigation.tuk.imu.posBody.y").value, std::string("0.300"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A geometry write the module refuses is said, with the module's reason,
    // and the step does not go on; once the module takes it, it does.
    void roverStaysWhenTheModuleRefusesTheGeometry()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("Navigation.tuk.rcv1.posBody.y", 0, "-0.5");
        QVERIFY2(loadWithState(h, kRoverLive, {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("antenna1Y"), QStringLiteral("-50"));
        device.failKey("Navigation.tuk.rcv1.posBody.y");

        QVERIFY(h.typeText("antenna1Y", "20"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        const QString message = h.property("settingsRefusedBox", "text").toString();
        QVERIFY2(message.startsWith("The module refused the geometry settings") &&
                     message.contains("injected failure for Navigation.tuk.rcv1.posBody.y"),
                 qPrintable(message));
        QTest::qWait(200);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(h.currentPage(), kRoverLive);
        QCOMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("-0.5"));
        QVERIFY(h.find("settingsRefusedBox")->setProperty("visible", false));

        device.clearKeySwitches();
        QVERIFY(h.click("forwardArrow"));
        QTRY_COMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("0.200"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A module value that is no whole decimal length shows "n/a" (no
    // "Infinity"); the field is not taken as a number.
    void roverShowsNaForNonFiniteModuleValues()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("Navigation.tuk.rcv1.posBody.x", 0, "1e307");
        device.setProperty("Navigation.tuk.rcv1.posBody.z", 0, "1.07");
        QVERIFY2(loadWithState(h, kRoverLive, {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("antenna1Z"), QStringLiteral("107"));
        QCOMPARE(h.text("antenna1X"), QStringLiteral("n/a"));
        QVERIFY(!h.property("antenna1X", "valid").toBool());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Module values that are only partly numbers (or none) show "n/a", not
    // the value the page held before nor a number read from part of the
    // text; forward writes what the user set and leaves those keys alone.
    void roverLeavesUnreadableModuleValuesUnwritten()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("Navigation.tuk.rcv1.posBody.x", 0, "0x10");
        device.setProperty("Navigation.tuk.rcv1.posBody.y", 0, "abc");
        device.setProperty("Navigation.tuk.rcv1.posBody.z", 0, "nan");
        device.setProperty("Navigation.tuk.imu.posBody.y", 0, "0.3 m");
        device.setProperty("Navigation.tuk.imu.posBody.z", 0, "0.25");
        QVERIFY2(loadWithState(h, kRoverLive,
                               {{"kortu_att_dim", 1}, {"newConfigAPIApproach", true}, {"valueAY", 999}, {"imuY", 12}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("lever_imuZ"), QStringLiteral("25"));
        QCOMPARE(h.text("antenna1X"), QStringLiteral("n/a"));
        QCOMPARE(h.text("antenna1Y"), QStringLiteral("n/a"));
        QCOMPARE(h.text("antenna1Z"), QStringLiteral("n/a"));
        QCOMPARE(h.text("lever_imuY"), QStringLiteral("n/a"));

        QVERIFY(h.typeText("antenna1Z", "20"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QTRY_COMPARE(device.property("Navigation.tuk.rcv1.posBody.z").value, std::string("0.200"));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml")));
        QCOMPARE(device.property("Navigation.tuk.rcv1.posBody.x").value, std::string("0x10"));
        QCOMPARE(device.property("Navigation.tuk.rcv1.posBody.y").value, std::string("abc"));
        QCOMPARE(device.property("Navigation.tuk.imu.posBody.y").value, std::string("0.3 m"));
        QCOMPARE(device.property("Navigation.tuk.imu.posBody.z").value, std::string("0.250"));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Grid labels never run into each other, up to +-999 cm.
    void roverGridLabelsKeepApart_data()
    {
        QTest::addColumn<QList<double>>("xyz");
        QTest::newRow("+-999") << QList<double>{999, -999, 0, -999, 999, 0, 0, 0, 0};
        QTest::newRow("-999 only") << QList<double>{-999, -999, 0, -999, -999, 0, -999, -998, 0};
        QTest::newRow("small") << QList<double>{3, -4, 0, 0, 0, 0, 0, 0, 0};
    }
    void roverGridLabelsKeepApart()
    {
        QFETCH(QList<double>, xyz);
        PageHarness h;
        QVERIFY2(loadWithState(h, kRoverPost, antennas(3, xyz)), qPrintable(h.lastError()));
        for (const char* axis : {"gridLabelX", "gridLabelY"}) {
            QList<QRectF> shown;
            for (int i = 0; QQuickItem* label = h.item(QStringLiteral("%1%2").arg(axis).arg(i)); ++i) {
                if (label->isVisible())
                    shown << label->mapRectToScene(QRectF(0, 0, label->width(), label->height()));
            }
            QVERIFY(shown.size() >= 2);
            for (int i = 1; i < shown.size(); ++i)
                QVERIFY2(!shown.at(i).intersects(shown.at(i - 1)), axis);
        }
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // North 3.5 and east -12: spacing 1, labels -12 .. 4, origin lines
    // crossing at three quarters of the width and a quarter of the height,
    // the reference station there and the rover antenna at the top left.
    void aprioriGridFollowsNorthAndEast()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, kAprioriPost, {}), qPrintable(h.lastError()));
        QVERIFY(h.typeText("northField", "3.5"));
        QVERIFY(h.typeText("eastField", "-12"));
        QCOMPARE(global(h, "ref_north_apriori").toDouble(), 3.5);
        QCOMPARE(global(h, "ref_east_apriori").toDouble(), -12.0);
        QCOMPARE(gridIntervals(h), 16);
        QCOMPARE(gridLabels(h).first(), QStringLiteral("-12"));
        QCOMPARE(gridLabels(h).last(), QStringLiteral("4"));
        const double s = h.item("aprioriGrid")->width();
        QQuickItem* v = h.item("originLineV");
        QQuickItem* hz = h.item("originLineH");
        QCOMPARE(v->x() + v->width() / 2, 0.75 * s);
        QCOMPARE(hz->y() + hz->height() / 2, 0.25 * s);
        QCOMPARE(h.item("stationMarker")->position(), QPointF(0.75 * s - 60, 0.25 * s - 60));
        QCOMPARE(h.item("roverMarker")->position(), QPointF(-50, -50));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    void aprioriGridForAnyBaseline_data()
    {
        QTest::addColumn<QString>("north");
        QTest::addColumn<QString>("east");
        QTest::addColumn<int>("intervals");
        QTest::newRow("zero") << "0" << "0" << 1;
        QTest::newRow("equal") << "7" << "7" << 7;
        QTest::newRow("all negative") << "-300" << "-120" << 6;
        QTest::newRow("lone sign") << "-" << "-" << 5;  // no value: the initial grid stays
        QTest::newRow("far") << "10000" << "-10000" << 4;
    }
    void aprioriGridForAnyBaseline()
    {
        QFETCH(QString, north);
        QFETCH(QString, east);
        QFETCH(int, intervals);
        PageHarness h;
        QVERIFY2(loadWithState(h, kAprioriPost, {}), qPrintable(h.lastError()));
        QVERIFY(h.typeText("northField", north));
        QVERIFY(h.typeText("eastField", east));
        QCOMPARE(gridIntervals(h), intervals);
        QVERIFY(gridLabels(h).contains(QStringLiteral("0")));
        const double s = h.item("aprioriGrid")->width();
        for (const char* m : {"roverMarker", "stationMarker", "originLineV", "originLineH"}) {
            QQuickItem* it = h.item(m);
            QVERIFY2(pagestate::isFinite(it), m);
            QVERIFY2(it->x() >= -60 - 1e-6 && it->x() <= s + 1e-6, m);
            QVERIFY2(it->y() >= -60 - 1e-6 && it->y() <= s + 1e-6, m);
        }
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The values in force are shown when the page opens; forward stores a
    // switch only beside a field that holds a value, and both constraints.
    void aprioriShowsAndStoresBaseline()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, kAprioriPost,
                               {{"ref_north_apriori", 2.5},
                                {"ref_north_apriori_active", true},
                                {"ref_north_apriori_sigma", 0.05},
                                {"ref_length_apriori", 12.75}}),
                 qPrintable(h.lastError()));
        QCOMPARE(h.text("northField"), QStringLiteral("2.5"));
        QVERIFY(h.property("northActive", "checked").toBool());
        QVERIFY(h.property("northSigma1", "checked").toBool());
        QCOMPARE(h.text("lengthField"), QStringLiteral("12.75"));
        QVERIFY(!h.property("lengthActive", "checked").toBool());
        QCOMPARE(h.text("downField"), QString());
        QVERIFY(h.property("downSigma0", "checked").toBool());
        QVERIFY(h.property("upVelocityActive", "checked").toBool());
        QVERIFY(h.property("headingVelocityActive", "checked").toBool());

        QVERIFY(h.click("downActive"));       // beside an empty field: no effect
        QVERIFY(h.click("lengthActive"));
        QVERIFY(h.property("lengthActive", "checked").toBool());
        QVERIFY(h.click("northActive"));      // switched off again
        QVERIFY(!h.property("northActive", "checked").toBool());
        QVERIFY(h.click("eastSigma2"));
        QVERIFY(h.click("upVelocityActive"));
        QCOMPARE(global(h, "ref_east_apriori_sigma").toDouble(), 0.1);

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("forwardArrow"));
        QCOMPARE(global(h, "ref_down_apriori_active").toBool(), false);
        QCOMPARE(global(h, "ref_length_apriori_active").toBool(), true);
        QCOMPARE(global(h, "ref_north_apriori_active").toBool(), false);
        QCOMPARE(global(h, "upvel_active").toBool(), false);
        QCOMPARE(global(h, "headvel_active").toBool(), true);
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage6_POST_Start_TUK.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The real-time page restores the two constraints of the last run.
    void aprioriRestoresConstraintsOfLastRun()
    {
        QVERIFY(pagestate::writeOptionFile("TUK-Up-Velocity_limitation     =1   # Boolean\n"
                                           "TUK-Heading-Velocity_matching  =0   # Boolean\n"));
        PageHarness h;
        QVERIFY2(loadWithState(h, kAprioriLive, {}), qPrintable(h.lastError()));
        QTRY_VERIFY(!h.property("headingVelocityActive", "checked").toBool());
        QVERIFY(h.property("upVelocityActive", "checked").toBool());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }
};

QTEST_MAIN(PagesGeometry)
#include "tst_pages_geometry.moc"
