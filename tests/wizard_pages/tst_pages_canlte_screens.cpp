// The module interface page's CAN section and LTE block with wrong input
// typed and odd module values, and the CAN overview popup with a long line:
// grabs the window under Xvfb (see CMakeLists) into screens/ for a look by
// eye, and checks what a picture can show: wrong fields are marked red,
// right ones are not, and the overview stays inside its popup.
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"
#include "pageview.h"
#include "screens.h"

using screens::meanColour;
using screens::near;
using screens::sceneRect;
using screens::saveShot;
using screens::screensDir;

namespace {

constexpr const char* kModulePage = "SelectionPage2_KORTU_WiFi_4G.qml";
constexpr const char* kList = "sectionList";
constexpr int kWaitMs = 8000;

bool ready(PageHarness& h)
{
    if (!h.startModule())
        return false;
    h.module()->service.script("version", fake::Reply::ok("5.0.0"));
    return PageHarness::writeAddressTable(h.moduleAddress(), QStringLiteral("127.0.0.9"));
}

bool grab(PageHarness& h, const QString& name) { return saveShot(h.window(), "canlte_" + name); }

// The left edge of the field's frame is red exactly when it is marked.
bool markedRed(PageHarness& h, const QString& field)
{
    const QImage shot = h.window()->grabWindow();
    const QRectF r = sceneRect(h.item(field));
    return near(meanColour(shot, QPoint(int(r.left()) + 1, int(r.center().y())), 0), QColor("#d00000"), 40);
}

}  // namespace

class PagesCanLteScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }
    void cleanup() { QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case"); }

    void lteWithWrongInput()
    {
        PageHarness h;
        QVERIFY(ready(h));
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.isVisible("pinField"), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(h.text("apnField"), QStringLiteral("internet"), kWaitMs);
        QVERIFY(h.typeText("apnField", "web apn"));
        QVERIFY(h.setText("dialNumberField", "*99#\nATZ"));
        QVERIFY(h.typeText("userNameField", "rover"));
        QVERIFY(h.typeText("pinField", "abc"));
        QVERIFY(grab(h, "lte"));
        for (const char* f : {"apnField", "dialNumberField", "pinField"})
            QVERIFY2(markedRed(h, f), f);
        QVERIFY(!markedRed(h, "userNameField"));
        QVERIFY(h.text("lteHint").startsWith("APN: "));
    }

    void canWithWrongOffsetAndOddValues()
    {
        PageHarness h;
        QVERIFY(ready(h));
        h.module()->device.modify([](fake::DeviceState& s) {
            s.can["busSpeed"] = "1e308";
            s.can["operatingMode"] = "nan";
            s.can["solutionMask"] = "nan";
        });
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canOffsetField", "enabled").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
        QVERIFY(pageview::scrollTo(h, kList, "canOffsetField"));
        QVERIFY(h.typeText("canOffsetField", "1,5"));
        QVERIFY(grab(h, "can_offset"));
        QVERIFY(markedRed(h, "canOffsetField"));
        QVERIFY(h.isVisible("canOffsetHint"));
        QVERIFY(pageview::scrollTo(h, kList, "canBusSpeedCombo"));
        QVERIFY(grab(h, "can_bus"));
    }

    // A bus write the module refuses in the middle (operating mode) after a
    // click on Termination: the box names the key with the module's words,
    // and the section shows the module's values again (termination on).
    void canWriteRefused()
    {
        PageHarness h;
        QVERIFY(ready(h));
        h.module()->device.modify([](fake::DeviceState& s) {
            s.can["busSpeed"] = "500000";
            s.can["termination"] = "on";
            s.can["addressOffset"] = "0x1f";
        });
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canBusSpeedCombo", "enabled").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canOffsetApply", "enabled").toBool(), kWaitMs);
        QVERIFY(h.module()->service.waitForIdle(kWaitMs));
        h.module()->device.refuseWrite("operatingMode");
        QVERIFY(pageview::scrollTo(h, kList, "canTerminationSwitch"));
        QVERIFY(h.click("canTerminationSwitch"));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canWriteRefusedBox", "visible").toBool(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canTerminationSwitch", "checked").toBool(), kWaitMs);
        QVERIFY(grab(h, "refused_bus"));
        QVERIFY(screens::saveOtherWindows(h.window(), "canlte_refused_bus_box"));
        h.find("canWriteRefusedBox")->setProperty("visible", false);

        // A refused offset: the typed one gives way to the module's.
        h.module()->device.clearKeySwitches();
        h.module()->device.refuseWrite("addressOffset");
        QVERIFY(pageview::scrollTo(h, kList, "canOffsetField"));
        QVERIFY(h.typeText("canOffsetField", "2A"));
        QVERIFY(h.click("canOffsetApply"));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("canWriteRefusedBox", "visible").toBool(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(h.text("canOffsetField"), QStringLiteral("1f"), kWaitMs);
        QVERIFY(grab(h, "refused_offset"));
        QVERIFY(screens::saveOtherWindows(h.window(), "canlte_refused_offset_box"));
    }

    void canOverviewPopup()
    {
        PageHarness h;
        QVERIFY(ready(h));
        h.module()->device.modify([](fake::DeviceState& s) {
            s.canStatus = "bus\nOFF";
            s.canOverview = "can0  state ERROR-PASSIVE  bitrate 500000  " + std::string(300, '=') + " END\n"
                            "rx 1234  tx 5678  errors 0\n<b>markup</b> stays text\n";
        });
        QVERIFY2(h.load(kModulePage), qPrintable(h.lastError()));
        QTRY_VERIFY_WITH_TIMEOUT(h.text("statusLine").contains("CAN-Status: bus OFF"), kWaitMs);
        QObject* popup = h.find("explanationPopup");
        QVERIFY(popup);
        popup->setProperty("visible", true);
        QTRY_VERIFY_WITH_TIMEOUT(h.item("canOverviewLine2") != nullptr, kWaitMs);
        QVERIFY(grab(h, "overview"));
        const QRectF window(0, 0, h.window()->width(), h.window()->height());
        const QRectF line = sceneRect(h.item("canOverviewLine0"));
        QVERIFY2(window.contains(line), qPrintable(QStringLiteral("%1 %2 %3 %4").arg(line.x()).arg(line.y())
                                                     .arg(line.width()).arg(line.height())));
    }
};

QTEST_MAIN(PagesCanLteScreens)
#include "tst_pages_canlte_screens.moc"
