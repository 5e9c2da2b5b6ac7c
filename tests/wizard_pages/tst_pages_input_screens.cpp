// Pages as drawn with wrong input typed in and with long or odd device
// texts: grabs the window under Xvfb (see CMakeLists) into screens/ for a
// look by eye, and checks what a picture can show: a wrong field is marked,
// long serial numbers and paths are not cut, the drop-down's first entry
// lies wholly inside its list, unused delete buttons look disabled.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"
#include "screens.h"
#include "pagestate.h"
#include "pageview.h"

using pagestate::loadWithState;
using screens::meanColour;
using screens::near;
using screens::sceneRect;
using screens::saveShot;
using screens::screensDir;

namespace {

constexpr int kWaitMs = 8000;

// Module and station fakes at their default addresses, in the address table.
bool ready(PageHarness& h)
{
    if (!h.startModule() || !h.startStation())
        return false;
    for (FakePeer* peer : {h.module(), h.station()})
        peer->service.script("version", fake::Reply::ok("5.0.0"));
    return PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress());
}

bool grab(PageHarness& h, const QString& name) { return saveShot(h.window(), "input_" + name); }

}  // namespace

class PagesInputScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }
    void cleanup() { QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case"); }

    // Wrong numbers in the antenna fields and the lever-arm dialog: the
    // fields are marked red and say their rule.
    void roverWithWrongNumbers()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(loadWithState(harness, "SelectionPage4_POST_Rover_Dim.qml", {{"kortu_att_dim", 2}}),
                 qPrintable(harness.lastError()));
        QVERIFY(harness.typeText("antenna1X", "1,5"));
        QVERIFY(harness.typeText("antenna1Y", "abc12e3"));
        QVERIFY(harness.typeText("antenna1Z", "12"));
        QVERIFY(harness.typeText("antenna2X", "99999.999"));
        QVERIFY(grab(harness, "rover"));
        const QImage shot = harness.window()->grabWindow();
        // The wrong field's border is red, the right one's is not.
        const QRectF bad = sceneRect(harness.item("antenna1X"));
        const QRectF good = sceneRect(harness.item("antenna1Z"));
        const QPoint badEdge(int(bad.left()) + 1, int(bad.center().y()));
        const QPoint goodEdge(int(good.left()) + 1, int(good.center().y()));
        QVERIFY2(near(meanColour(shot, badEdge, 0), QColor("#d00000"), 40), qPrintable(meanColour(shot, badEdge, 0).name()));
        QVERIFY(!near(meanColour(shot, goodEdge, 0), QColor("#d00000"), 40));
        // The rule beside it is inside the left column.
        const QRectF note = sceneRect(harness.item("antenna1XNote"));
        QVERIFY2(note.right() <= 300, qPrintable(QString::number(note.right())));

        QVERIFY(harness.click("extraButton"));
        QTRY_VERIFY(harness.property("leverArmDialog", "opened").toBool());
        QVERIFY(harness.typeText("lever_lpsY", "12345.678"));
        QVERIFY(harness.click("leverOkButton"));
        QVERIFY(grab(harness, "rover_lever"));
        QVERIFY(harness.click("leverCancelButton"));
        QTRY_VERIFY(!harness.property("leverArmDialog", "visible").toBool());
    }

    void aprioriWithWrongNumbers()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(loadWithState(harness, "SelectionPage5_POST_Apriori.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(harness.lastError()));
        QVERIFY(harness.typeText("northField", "1,5"));
        QVERIFY(harness.typeText("eastField", "10000.5"));
        QVERIFY(harness.typeText("downField", "2.5"));
        QVERIFY(grab(harness, "apriori"));
        // The hints do not push the constraints' heading over the grey bar.
        QVERIFY(harness.text("aprioriNote").startsWith("North:"));
        const QRectF length = sceneRect(harness.item("lengthSigma2"));
        QVERIFY2(length.bottom() < 86 + 554 / 2 - 5, qPrintable(QString::number(length.bottom())));
    }

    void customerCodeWrong()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(loadWithState(harness, "SelectionPage6_POST_Start_TUK.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(harness.lastError()));
        QVERIFY(harness.typeText("customerCodeField", "1,234"));
        QVERIFY(grab(harness, "customer_code"));
        QVERIFY(harness.isVisible("customerCodeHint"));
    }

    // Markup in network names, wrong addresses, and the opened drop-downs.
    void interfacePageWithOddTexts()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        harness.module()->device.modify([](fake::DeviceState& s) {
            s.network["WIFI"]["current.ssid"] = "<u>und</u><i>it</i>";
            s.scanReply = "70;<b>BOLD</b>net\n55;<img src=x.png>\n40;a-very-long-network-name-of-a-neighbour\n";
            s.can["busSpeed"] = "20000";
        });
        QVERIFY2(harness.load("SelectionPage2_KORTU_WiFi_4G.qml"), qPrintable(harness.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(harness.text("wifiSsidText"), QStringLiteral("<u>und</u><i>it</i>"), kWaitMs);
        QVERIFY2(pageview::clickIn(harness, "sectionList", "scanButton"), qPrintable(harness.lastError()));
        QTRY_COMPARE_WITH_TIMEOUT(harness.property("scannedWifiCombo", "count").toInt(), 4, kWaitMs);
        QVERIFY(harness.setText("apAddressField", "999.1.1.1"));
        QVERIFY(pageview::scrollTo(harness, "sectionList", "wifiSection"));
        QObject* popup = harness.find("scannedWifiCombo")->property("popup").value<QObject*>();
        QVERIFY(popup);
        popup->setProperty("visible", true);
        QTRY_VERIFY(harness.item("scannedWifiCombo_entry1"));
        QVERIFY(grab(harness, "wifi_scanned"));
        popup->setProperty("visible", false);

        QTRY_VERIFY_WITH_TIMEOUT(harness.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
        QCOMPARE(harness.property("canBusSpeedCombo", "displayText").toString(), QStringLiteral("20000 Bit/s"));
        QVERIFY(pageview::scrollTo(harness, "sectionList", "canBusSpeedCombo"));
        popup = harness.find("canBusSpeedCombo")->property("popup").value<QObject*>();
        popup->setProperty("visible", true);
        QTRY_VERIFY(harness.item("canBusSpeedCombo_entry0"));
        QTRY_VERIFY(harness.property("canBusSpeedCombo_entry0", "height").toReal() > 0);
        QVERIFY(grab(harness, "can_speeds"));
        // Every entry is as tall as the others and the first lies wholly
        // below the box, inside the list.
        const QRectF box = sceneRect(harness.item("canBusSpeedCombo"));
        const QRectF first = sceneRect(harness.item("canBusSpeedCombo_entry0"));
        const QRectF second = sceneRect(harness.item("canBusSpeedCombo_entry1"));
        QCOMPARE(first.height(), second.height());
        QVERIFY2(first.top() >= box.bottom() - 2, qPrintable(QStringLiteral("%1 %2").arg(first.top()).arg(box.bottom())));
        popup->setProperty("visible", false);
    }

    // 22-digit serial numbers in all three receiver rows.
    void probeWithLongSerials()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(loadWithState(harness, "SelectionPage4_KORTU_Antenna.qml", {{"kortu_att_dim", 3}}),
                 qPrintable(harness.lastError()));
        QObject* g = pagestate::globals(harness);
        const QString serial = QStringLiteral("0123456789012345678901");
        // Once the probe of the fake module has ended, nothing writes the fields.
        QTRY_COMPARE_WITH_TIMEOUT(harness.property("scanningBox", "opacity").toDouble(), 0.0, kWaitMs);
        for (int n = 1; n <= 3; ++n)
            g->setProperty(qPrintable(QStringLiteral("serialNumber%1").arg(n)), serial);
        QVERIFY(grab(harness, "probe_serials"));
        for (int n = 1; n <= 3; ++n) {
            QQuickItem* value = harness.item(QStringLiteral("receiver%1_serialNumber").arg(n));
            QCOMPARE(value->property("text").toString(), serial);
            QVERIFY(!value->property("truncated").toBool());
            QVERIFY(sceneRect(value).right() <= 1000 - 15);
        }
    }

    // Long history entries use the width beside the field.
    void streamHistoryLabels()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        const QString longPath =
            QStringLiteral("some-user-name:some-password@caster.example-provider.com:2101/MOUNTPOINT_LONG_NAME");
        QVERIFY(pagestate::writeOptionFile("inpstr4-path       =u:p@10.0.0.1:2101/M\n"
                                           "# inpstr4-path       =" + longPath.toUtf8() + "\n"
                                           "# inpstr4-path       =user@host.example.com:2101/mount\n"
                                           "# inpstr4-path       =u:p@10.0.0.1:2101/M\n"));
        QVERIFY2(loadWithState(harness, "SelectionPage6_KORTU_RTCMStream.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(harness.lastError()));
        QTRY_VERIFY(harness.text("historyButton0").startsWith("some-user-name:"));
        QVERIFY(grab(harness, "stream_history"));
        // The long entry is shown whole on two lines, the short one on one;
        // the path without password in full.
        QQuickItem* label = harness.item("historyButton0")->property("contentItem").value<QQuickItem*>();
        QCOMPARE(label->property("lineCount").toInt(), 2);
        QVERIFY(!label->property("truncated").toBool());
        QCOMPARE(harness.text("historyButton1"), QStringLiteral("user@host.example.com:2101/mount"));
        QVERIFY(sceneRect(harness.item("historyButton0")).right() <= 1000 - 60);
    }

    // A long zip path breaks after its folder separators.
    // A correction path the station refuses: the box says so with the
    // station's words, and the page stays with the typed path.
    void streamPathRefused()
    {
        PageHarness h;
        QVERIFY(ready(h));
        h.station()->device.refuseWrite("ntripConfig");
        QVERIFY2(loadWithState(h, QStringLiteral("SelectionPage4_RTCM_Calib_Modus.qml"),
                               {{"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("streamField", QStringLiteral("me@mail.example:pa55@[2001:db8::1]:2101/M5")));
        QVERIFY(h.isVisible("streamArrow0"));
        QVERIFY(h.click("streamArrow0"));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("settingsRefusedBox", "visible").toBool(), kWaitMs);
        QVERIFY(grab(h, "stream_refused"));
        QVERIFY(screens::saveOtherWindows(h.window(), "input_stream_refused_box"));
    }

    void updatePageLongZipPath()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(harness.load("SelectionPage2_Updates.qml"), qPrintable(harness.lastError()));
        const QString folder = QDir::homePath() + "/Downloads/zelvo-updates/offline-packages/2026-12";
        QVERIFY(QDir().mkpath(folder));
        const QString zip = folder + "/zelvo-update-offline-stable.zip";
        QFile f(zip);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QVERIFY(QMetaObject::invokeMethod(harness.page(), "zipChosen", Q_ARG(QVariant, QUrl::fromLocalFile(zip))));
        // The whole path can be scrolled into view (the offline part is laid
        // out once shown).
        QTRY_VERIFY(pageview::scrollTo(harness, "updateBody", "zipPathText") &&
                    sceneRect(harness.item("zipPathText")).bottom() <= 640);
        QVERIFY(grab(harness, "update_zip_path"));
        // Each line of the path ends at a separator or at the path's end.
        QQuickItem* text = harness.item("zipPathText");
        QVERIFY(text->property("lineCount").toInt() >= 3);
        QVERIFY(text->property("text").toString().contains(QStringLiteral("/\u200b")));
        QCOMPARE(text->property("wrapMode").toInt(), 4);  // Text.WrapAtWordBoundaryOrAnywhere
        QCOMPARE(QString(text->property("text").toString()).remove(QChar(0x200b)), "Path to Zip-File:\n" + zip);
    }

    // With one antenna the buttons of the second and third receiver stream
    // are disabled and look it.
    void dataSetPageUnusedStreams()
    {
        PageHarness harness;
        QVERIFY(ready(harness));
        QVERIFY2(loadWithState(harness, "SelectionPage3_POST_LoadUBX.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(harness.lastError()));
        QVERIFY(grab(harness, "dataset"));
        QVERIFY(!harness.property("deleteButton1", "enabled").toBool());
        QVERIFY(harness.property("deleteButton0", "enabled").toBool());
        QVERIFY(harness.property("deleteButton1", "opacity").toReal() < 0.5);
        QCOMPARE(harness.property("deleteButton0", "opacity").toReal(), 1.0);
    }
};

QTEST_MAIN(PagesInputScreens)
#include "tst_pages_input_screens.moc"
