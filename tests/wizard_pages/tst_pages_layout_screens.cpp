// Pages with wrong input typed and with layouts that used to overlap,
// grabbed under Xvfb (see CMakeLists) into screens/ for a look by eye, with
// the checks a picture allows: the Settings dialog and the correction-stream
// field marked while wrong, the start page's four modes in view, the rover
// grid's labels clear of each other, the run console readable.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include "pageharness.h"
#include "pagestate.h"
#include "screens.h"

using pagestate::loadWithState;
using screens::sceneRect;
using screens::saveShot;
using screens::screensDir;

namespace {

// Puts "layout_" before the name, so "stream_box" reaches saveShot() as "layout_stream_box". It
// takes a window because a dialog or message box is shot from the window its items are in, while
// grab() shoots the harness's window.
bool save(QQuickWindow* window, const QString& name) { return saveShot(window, "layout_" + name); }

bool grab(PageHarness& h, const QString& name)
{
    return save(h.window(), name);
}

// Must run before the page is loaded, and after init() has reset the data folder. QVERIFY in a
// helper returns from the helper alone: a failed open marks the case as failed, but the calling
// case goes on.
void makePostProcessingAvailable()
{
    const QString marker = PageHarness::dataFolder() + "/bin/win_tuk_x64_1D_RTCM_mGNSS.exe";
    // QFile::open() does not create missing folders, so bin/ has to be there first.
    QDir().mkpath(QFileInfo(marker).absolutePath());
    QFile file(marker);
    // Opening for writing is what creates the file. Nothing is written, and the QFile closes it
    // when the function ends.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

// Where a case measures the layout, it saves the picture first: a failed QVERIFY leaves the case
// at once, and the picture is then still there to show what was wrong.
class PagesLayoutScreens : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { PageHarness::initTypes(); }
    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeQmlWarnings();
    }
    // Runs after the case has returned, also after a failed one. The case's local PageHarness is
    // destroyed by then, so the check comes after the page's teardown, not before it.
    void cleanup() { QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case"); }

    void settingsWithWrongAddress()
    {
        PageHarness h;
        // Written before the page loads. The first address is the one that must turn up in
        // kortuIpField below.
        QVERIFY(PageHarness::writeAddressTable("127.0.0.7", "127.0.0.8"));
        QVERIFY2(h.load("SelectionPage1.qml"), qPrintable(h.lastError()));
        QVERIFY(h.click("settingsButton"));
        QTRY_VERIFY(h.isVisible("settingsDialog"));
        // Typing starts only when the stored address is in the field, so that a late fill cannot
        // replace the typed text.
        QTRY_COMPARE(h.text("kortuIpField"), QStringLiteral("127.0.0.7"));
        // 256 is one above the largest value an IPv4 octet can hold, so the text has the shape of
        // an address without being one.
        QVERIFY(h.typeText("kortuIpField", "192.168.1.256"));
        // The window is taken from the field itself, as the dialog may have one of its own. Shots,
        // the width check and the Escape key all go to this window.
        QQuickWindow* dialog = h.item("kortuIpField")->window();
        QVERIFY(save(dialog, "settings_wrong"));
        QVERIFY(h.click("settingsOkButton"));
        QVERIFY(save(dialog, "settings_ok_refused"));
        // The rule lies inside the dialog, above its buttons.
        const QRectF rule = sceneRect(h.item("settingsProblem"));
        // Scene y grows downwards, so bottom() <= top() means that the text ends before the button
        // begins. The right edge is compared with the window's width to catch text running out at
        // the side.
        QVERIFY(rule.bottom() <= sceneRect(h.item("settingsOkButton")).top());
        QVERIFY(rule.right() <= dialog->width());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(!h.isVisible("settingsDialog"));
    }

    void correctionStreamWithWrongPath()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage6_KORTU_RTCMStream.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        // A port has 16 bits and ends at 65535, so 99999 is wrong while the rest keeps the
        // user:password@host:port/mount form.
        QVERIFY(h.typeText("streamField", "user:pw@host:99999/mount"));
        QVERIFY(h.isVisible("streamProblem"));
        QVERIFY(grab(h, "stream_wrong"));
        // The message has to end within the row of its own stream entry, or it would run into what
        // follows below.
        QVERIFY(sceneRect(h.item("streamProblem")).bottom() <= sceneRect(h.item("streamEntry0")).bottom());
        // A key event goes to the item with active focus, so the field gets it explicitly before
        // Return is pressed.
        h.item("streamField")->forceActiveFocus();
        QTest::keyClick(h.window(), Qt::Key_Return);
        QTRY_VERIFY(h.property("wrongStreamBox", "visible").toBool());
        // The box is reached by its properties, and its textItem is an item in the scene that
        // leads to the window the box is shown in.
        QVERIFY(save(h.property("wrongStreamBox", "textItem").value<QQuickItem*>()->window(), "stream_box"));
        // setProperty() returns true only for a declared property, so this also fails if the box
        // has no `visible`.
        QVERIFY(h.find("wrongStreamBox")->setProperty("visible", false));
    }

    void aprioriWithWrongValue()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage7_KORTU_Apriori.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.typeText("northField", "999"));
        // Both fields are filled before the arrow is pressed. The case asks only that the box
        // opens, not which of the two fields it names.
        QVERIFY(h.typeText("eastField", "1,5"));
        QVERIFY(grab(h, "apriori_wrong"));
        QVERIFY(h.click("forwardArrow"));
        QTRY_VERIFY(h.property("inputProblemBox", "visible").toBool());
        QVERIFY(save(h.property("inputProblemBox", "textItem").value<QQuickItem*>()->window(), "apriori_box"));
        QVERIFY(h.find("inputProblemBox")->setProperty("visible", false));
    }

    // Rover grid at +-999 with three antennas and a wrong field: labels,
    // markers and titles do not run into each other; an axis label that a
    // marker's picture or name would cover is not drawn.
    void roverGridAtItsLimits_data()
    {
        QTest::addColumn<QString>("page");
        // Nine numbers, x, y and z for antennas A, B and C in turn. The first row reads A (999,
        // -999, 0), B (-999, 999, 0), C (0, 0, 0).
        QTest::addColumn<QVariantList>("xyz");
        QTest::newRow("post +-999") << "SelectionPage4_POST_Rover_Dim.qml"
                                    << QVariantList{999, -999, 0, -999, 999, 0, 0, 0, 0};
        QTest::newRow("post corners") << "SelectionPage4_POST_Rover_Dim.qml"
                                      << QVariantList{999, -999, 0, -999, 999, 0, -999, -999, 0};
        // All three antennas lie on the same point here. The checks below compare labels with
        // titles and axis labels, not with each other.
        QTest::newRow("post start") << "SelectionPage4_POST_Rover_Dim.qml"
                                    << QVariantList{-1, -1, -1, -1, -1, -1, -1, -1, -1};
        QTest::newRow("live centre") << "SelectionPage5_KORTU_Rover_Dim.qml"
                                     << QVariantList{0, 0, 0, 0, 50, 0, 50, 0, 0};
    }
    void roverGridAtItsLimits()
    {
        QFETCH(QString, page);
        QFETCH(QVariantList, xyz);
        QVariantMap state{{"kortu_att_dim", 3}};
        const char* names[] = {"valueAX", "valueAY", "valueAZ", "valueBX", "valueBY", "valueBZ",
                               "valueCX", "valueCY", "valueCZ"};
        // Pairs names and numbers by index: in "post corners" index 6 gives valueCX = -999. A row
        // therefore needs nine numbers in the order of `names`.
        for (int i = 0; i < 9; ++i)
            state.insert(names[i], xyz.at(i));
        PageHarness h;
        QVERIFY2(loadWithState(h, page, state), qPrintable(h.lastError()));
        // Typed over the loaded state, so the layout is measured while a field is wrong.
        QVERIFY(h.typeText("antenna3Z", "abc"));
        // The row name becomes part of the picture's name with its blanks replaced: "post corners"
        // gives "rover_post_corners".
        QVERIFY(grab(h, QString("rover_%1").arg(QTest::currentDataTag()).replace(' ', '_')));
        const QRectF direction = sceneRect(h.item("directionLabel"));
        const QRectF yTitle = sceneRect(h.item("yTitle"));
        QVERIFY(direction.right() <= 1000 && yTitle.bottom() <= 640);
        // contentWidth is the width of the text itself, which can exceed the item's. Text spilling
        // out would escape the rectangle checks below; half a pixel is left for rounding.
        QVERIFY(h.item("directionLabel")->property("contentWidth").toReal() <= direction.width() + 0.5);
        for (int a = 1; a <= 3; ++a) {
            const QRectF label = sceneRect(h.item(QString("markerLabel%1").arg(a)));
            QVERIFY2(!label.intersects(direction), qPrintable(QString("GNSS-%1 and Moving-Direction").arg(a)));
            QVERIFY2(!label.intersects(yTitle), qPrintable(QString("GNSS-%1 and Y [cm]").arg(a)));
            for (const char* part : {"markerPicture", "markerLabel"}) {
                // Gives names such as "markerPicture2". A hidden part covers nothing and is
                // skipped.
                QQuickItem* cover = h.item(QString("%1%2").arg(part).arg(a));
                if (!cover->isVisible())
                    continue;
                const QRectF over = sceneRect(cover);
                for (const char* axis : {"gridLabelX", "gridLabelY"}) {
                    // Counts up from gridLabelX0 and ends at the first name without an item, so
                    // the number of axis labels need not be known here.
                    for (int i = 0; QQuickItem* tick = h.item(QString("%1%2").arg(axis).arg(i)); ++i) {
                        // A hidden axis label passes wherever it lies; a visible one must be clear
                        // of the marker part.
                        QVERIFY2(!tick->isVisible() || !sceneRect(tick).intersects(over),
                                 qPrintable(QString("%1%2 over %3 \"%4\"")
                                                .arg(part)
                                                .arg(a)
                                                .arg(axis)
                                                .arg(tick->property("text").toString())));
                    }
                }
            }
        }
    }

    void startPageShowsFourModes()
    {
        makePostProcessingAvailable();
        PageHarness h;
        QVERIFY2(h.load("SelectionPage1.qml"), qPrintable(h.lastError()));
        // The list may fill after the load, hence the wait. The names modeEntry0 to modeEntry3
        // used below depend on this count.
        QTRY_COMPARE(h.property("modeList", "count").toInt(), 4);
        QVERIFY(grab(h, "start_modes"));
        const QRectF list = sceneRect(h.item("modeList"));
        for (int i = 0; i < 4; ++i) {
            // The whole entry must lie within the list's rectangle, so no mode has to be scrolled
            // into view.
            QVERIFY2(list.contains(sceneRect(h.item(QString("modeEntry%1").arg(i)))), qPrintable(QString::number(i)));
            const QRectF description = sceneRect(h.item(QString("modeDescription%1").arg(i)));
            QVERIFY(description.bottom() <= sceneRect(h.item(QString("modeEntry%1").arg(i))).bottom());
        }
    }

    void runConsoleReadable()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage8_KORTU_Start_TUK.qml", {{"kortu_att_dim", 1}}),
                 qPrintable(h.lastError()));
        QVERIFY(h.setText("consoleArea", "Zelvo RTK Position- and Attitude Output:\n\n"
                                         "epoch 1  lat 48.1234567  lon 11.5432109  h 512.34  fix RTK\n"
                                         "epoch 2  lat 48.1234568  lon 11.5432110  h 512.35  fix RTK\n"));
        QVERIFY(grab(h, "run_console"));
        // QFont::pixelSize() is -1 for a font sized in points, so this also requires the console's
        // font to be set in pixels.
        QVERIFY(h.property("consoleArea", "font").value<QFont>().pixelSize() >= 12);
    }

    void receiversWithLongDesignator()
    {
        PageHarness h;
        QVERIFY2(loadWithState(h, "SelectionPage4_KORTU_Antenna.qml", {{"kortu_att_dim", 3}}),
                 qPrintable(h.lastError()));
        // Set after the page has loaded, so the page has to follow the change. Each receiver gets
        // a different difficulty: a very long text, a long number, and line breaks.
        pagestate::globals(h)->setProperty("designator1", QString("D").repeated(2000));
        pagestate::globals(h)->setProperty("serialNumber2", "0123456789012345678901");
        pagestate::globals(h)->setProperty("stream3", "127.0.0.1:4001\n\n\nnext line");
        // Compares only the beginning, which leaves the page free to shorten the 2000 letters.
        QTRY_VERIFY(h.text("receiver1_designator").startsWith("DDDD"));
        QVERIFY(grab(h, "receivers"));
        QCOMPARE(h.item("receiver1_designator")->property("lineCount").toInt(), 1);
    }
};

// Supplies main(). As the Q_OBJECT class stands in this .cpp, its moc output has to be included
// after it, or the meta-object is missing at link time.
QTEST_MAIN(PagesLayoutScreens)
#include "tst_pages_layout_screens.moc"
