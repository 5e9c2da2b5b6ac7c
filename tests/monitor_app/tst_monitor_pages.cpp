// The monitor's window and every page, loaded from the compiled-in resources
// against a model fed through a fake solution stream on 127.0.0.1:6001.
// Any QML warning fails the test that caused it.

#include <QApplication>
#include <QFontInfo>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

#include "appsetup.h"
#include "monitorfixture.h"
#include "zelvo.h"
#include "network.h"

using solstream::SolutionEpoch;
using solstream::RecordingOptions;

// Qt Test runs the slots in the order of their declaration, and they share one window, one link
// and one growing series of epochs. State therefore carries over: skyplotWithoutFilters() needs a
// source that has received nothing yet, the sensor page test needs sensors that were silent so
// far, and each settings test has to leave the link connected for the next. A new test belongs
// where the state it leaves does no harm to those below it.
class TestMonitorPages : public QObject {
    Q_OBJECT

    FakeStream stream;
    // The engine is declared last of the three because its QML objects refer to the other two.
    // Members are destroyed in reverse order, so the engine goes first even if cleanupTestCase()
    // did not run.
    std::unique_ptr<Globals> globals;
    std::unique_ptr<Network> network;
    std::unique_ptr<QQmlApplicationEngine> engine;
    QQuickWindow* window = nullptr;
    // Counts up across all tests and does not restart. A repeated index would give a repeated time
    // of week, and waitForLastEpoch() would then return before the new epoch had arrived.
    int nextIndex = 0;
    SolutionEpoch last;

    QObject* menu() const { return findNamed(window, "mainMenu"); }
    // Asked anew at each call, since the loader replaces its item when another page is chosen; a
    // pointer kept from before the change would dangle. Null when the loader is not found or holds
    // no page.
    QQuickItem* page() const
    {
        auto* loader = findItem(window, "pageLoader");
        return loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    }

    // What is sent stays in `last`, the reference for the expected texts and for
    // waitForLastEpoch(). Without filters the epoch still carries its position and satellites.
    void sendEpoch(bool withFilters = true)
    {
        last = testEpoch(nextIndex++);
        if (!withFilters)
            last.filters.clear();
        stream.send(solstream::solutionFrame(last));
    }

    // Two epochs: a source's first one is only stored, the second is shown
    // (and brings the filters).
    bool sendShownEpoch()
    {
        // Each epoch is awaited before the next is sent, so a failure to arrive is noticed at the
        // first one and not hidden by the second.
        for (int i = 0; i < 2; ++i) {
            sendEpoch();
            if (!waitForLastEpoch())
                return false;
        }
        return true;
    }

    // Waits until the shown source holds the epoch sent last.
    bool waitForLastEpoch()
    {
        Tuk* tuk = network->getTuks().front();
        // The time of week identifies the epoch and is compared exactly. It tells that the model
        // has the data, not that the page has drawn it, which is why the first check of a text
        // after this wait is usually a QTRY_COMPARE. front() needs a source in the list.
        return QTest::qWaitFor([&] { return tuk->getTow() == last.epoch.tow; }, 5000);
    }

    QString text(const QString& objectName) const
    {
        QObject* o = findNamed(window, objectName);
        // An unknown name gives a text such as "<missing linkNote>" instead of an empty one;
        // several tests expect an empty text and would otherwise pass without the object.
        return o ? o->property("text").toString() : QStringLiteral("<missing %1>").arg(objectName);
    }

    void click(QQuickItem* item)
    {
        // A failed QVERIFY in a helper marks the test as failed but returns from the helper alone;
        // the calling test goes on to its next line.
        QVERIFY(item);
        // The centre is computed in the item's own coordinates and mapped to the scene, so nested
        // and moved items are hit too. An item 100 wide and 40 high is pressed at its point (50,
        // 20).
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }

    // Types into the item that has the focus, key by key.
    void typeText(const QString& typed)
    {
        // Good for Latin-1 text, such as the paths and addresses typed here; a character outside
        // it would turn into 0.
        for (const QChar c : typed)
            QTest::keyClick(window, c.toLatin1());
    }

    // Chooses a page through the menu as a user would: category, then entry.
    void choose(const QString& category, const QString& entry)
    {
        // An empty entry stands for a category that opens its page directly and has no submenu to
        // choose from; one press on the category is then the whole choice.
        QQuickItem* cell = findItem(window, "category_" + category);
        QVERIFY(cell);
        QQuickItem* box = findItem(window, "submenu_" + category);
        // An open submenu (opened and left without a choice) closes when its
        // category is pressed again.
        const bool open = menu()->property("isOpen").toBool() && box &&
                          menu()->property("activeCategoryIndex") == cell->property("idx");
        if (!open || entry.isEmpty())
            click(cell);
        if (entry.isEmpty())
            return;
        QVERIFY(box);
        QQuickItem* entryItem = findItem(box, "entry_" + entry);
        QVERIFY2(entryItem, qPrintable("no menu entry " + entry));
        // The submenu may still be growing, and a press below its edge would miss the entry. An
        // entry at y = 80 with a height of 40 is pressed once the box is taller than 119.
        QTRY_VERIFY(box->height() > entryItem->y() + entryItem->height() - 1);
        click(entryItem);
    }

    // While a submenu is open the first press elsewhere only closes it.
    // The Settings page, opened from the menu, and its link's controls.
    struct SettingsPage {
        // The pointers belong to the loaded page and are not owned here. They hold while that page
        // stays loaded, so each test fills a fresh struct.
        QObject* connectButton = nullptr;
        QObject* disconnectButton = nullptr;
        QQuickItem* ipInput = nullptr;
        QObject* portInput = nullptr;
    };
    // Opens the Settings page and waits for its link to stand; false when a
    // control is missing or the link does not come.
    bool openSettings(SettingsPage& settings)
    {
        // The result is a bool because the QVERIFY macros return without a value; the caller wraps
        // the call in a QVERIFY of its own.
        choose("Settings", "");
        if (!QTest::qWaitFor([&] { return page()->objectName() == QLatin1String("settingsPage"); }, 5000))
            return false;
        QQuickItem* p = page();
        settings.connectButton = findNamed(p, "connectButton");
        settings.disconnectButton = findNamed(p, "disconnectButton");
        settings.ipInput = findItem(p, "ipInput");
        settings.portInput = findNamed(p, "portInput");
        // Waiting for "Connected" makes a standing link the common starting point of the settings
        // tests. It comes true only if the test before left a reachable address and port, which is
        // why they end by connecting to the stream again.
        return settings.connectButton && settings.disconnectButton && settings.ipInput && settings.portInput &&
               QTest::qWaitFor([&] { return settings.connectButton->property("text").toString() == "Connected"; },
                               5000);
    }

    void closeMenu()
    {
        // With no submenu open the press is left out, since it would then reach whatever lies at
        // that point of the page.
        if (!menu()->property("isOpen").toBool())
            return;
        // The point lies 10 pixels above the lower edge of the 750 pixel high window and depends
        // on the fixed size checked in initTestCase().
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(690, 740));
        QTRY_VERIFY(!menu()->property("isOpen").toBool());
    }

    QVariant evaluate(QObject* scope, const QString& expression)
    {
        // The expression runs in the QML context of `scope`, so ids of that page, such as
        // categoryAxis or series, can be used although findNamed() cannot reach them by an object
        // name.
        QQmlExpression e(qmlContext(scope), scope, expression);
        const QVariant v = e.evaluate();
        // An error is logged as a warning, which the handler collects and cleanup() turns into a
        // failure; the caller needs no check of its own.
        if (e.hasError())
            qWarning() << e.error();
        return v;
    }

private slots:
    void initTestCase()
    {
        // Installed before the engine exists, so that messages from QML pass through the handler
        // from the start.
        warnings::install();
        // The server has to listen before the network dials, or the first attempt would be refused
        // and the start would have to wait for a retry.
        QVERIFY(stream.listen(QHostAddress::LocalHost, Network::kSolutionPort));
        globals = std::make_unique<Globals>();
        network = std::make_unique<Network>();
        // Types and published objects must be in place before load(), because the main page
        // resolves its imports and evaluates its bindings while it loads.
        monitorapp::registerQmlTypes();
        engine = std::make_unique<QQmlApplicationEngine>();
        monitorapp::publish(*engine, *network, *globals);
        engine->load(QUrl(QString::fromLatin1(monitorapp::kMainPage)));
        // load() reports a failure through an empty list of root objects, not through a return
        // value.
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow*>(engine->rootObjects().first());
        QVERIFY(window);
        // Mouse and key events are sent to this window later, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(stream.clientCount() >= 1);
        // Equal minimum, maximum and current size mean that the window cannot be resized. The
        // tests rely on it where they press at fixed points such as (690, 740).
        QCOMPARE(window->size(), QSize(1280, 750));
        QCOMPARE(window->minimumSize(), QSize(1280, 750));
        QCOMPARE(window->maximumSize(), QSize(1280, 750));
    }

    // Drops what arrived between two tests, so that a test answers for its own messages. Runs
    // before each data row as well, as cleanup() runs after each.
    void init() { warnings::take(); }

    void cleanup()
    {
        // Taking the list also empties it, so one test's warnings do not fail the next. The
        // messages are joined with line breaks and become the failure text.
        const QStringList w = warnings::take();
        QVERIFY2(w.isEmpty(), qPrintable(w.join('\n')));
    }

    void cleanupTestCase()
    {
        // The engine goes first: its bindings refer to the network and the globals, and must not
        // be evaluated against deleted objects. This is the reverse of the order of creation.
        engine.reset();
        network.reset();
        globals.reset();
    }

    void arialResolvesToMetricCompatibleFace()
    {
        // QFontInfo tells which face is really used, while QFont would merely repeat the name that
        // was asked for. The test needs Liberation Sans on the machine.
        QCOMPARE(QFontInfo(QApplication::font()).family(), QStringLiteral("Liberation Sans"));
        QCOMPARE(QFontInfo(QFont("Arial")).family(), QStringLiteral("Liberation Sans"));
    }

    // The clock shows the GPS time (less 18 leap seconds) in local time,
    // here UTC, with English names whatever the locale.
    void headerClock_data()
    {
        // Week 2000 begins on Sunday, May 6, 2018 at 00:00:00 GPS time. Less 18 s this is 23:59:42
        // on Saturday, hence the first row. A tow of 18.9 gives 0.9 s past midnight, and 43218 =
        // 12 * 3600 + 18 gives noon exactly.
        QTest::addColumn<int>("week");
        QTest::addColumn<double>("tow");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("date");

        QTest::newRow("week 2000") << 2000 << 0.0 << "11:59 pm" << "Saturday, May 5, 2018";
        QTest::newRow("midnight") << 2000 << 18.9 << "12:00 am" << "Sunday, May 6, 2018";
        QTest::newRow("noon") << 2000 << 43218.0 << "12:00 pm" << "Sunday, May 6, 2018";
        QTest::newRow("nan") << 2000 << qQNaN() << "" << "";
        // Before 1990 only the date is cleared; the clock keeps its text.
        QTest::newRow("1980") << 0 << 100.0 << "11:59 pm" << "";
    }

    void headerClock()
    {
        QFETCH(int, week);
        QFETCH(double, tow);
        QFETCH(QString, clock);
        QFETCH(QString, date);
        // A default-constructed QLocale holds the current default, so this copy is what the test
        // puts back once the header has made its texts.
        const QLocale saved;
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QQmlComponent component(engine.get());
        // The header is tested apart from the real model: the inline object provides the
        // properties and the signal of a source, and the test sets them directly. The qrc address
        // given as the document's own lets the name Header resolve among the compiled-in files.
        component.setData("import QtQuick 2.15\n"
                          "Item {\n"
                          "  property QtObject source: QtObject {\n"
                          "    property int week: 2000; property real tow: 0\n"
                          "    property int mskfAttStatus: 0; property int mskfRtkStatus: 0\n"
                          "    property string lastCorrectionTime: \"\"\n"
                          "    signal updated()\n"
                          "  }\n"
                          "  Header { objectName: \"testHeader\"; width: 1280; height: 30; tuk: parent.source }\n"
                          "}\n",
                          QUrl("qrc:///HeaderHarness.qml"));
        std::unique_ptr<QObject> harness(component.create());
        QVERIFY2(harness, qPrintable(component.errorString()));
        QObject* source = harness->property("source").value<QObject*>();
        QObject* header = findNamed(harness.get(), "testHeader");
        QVERIFY(source && header);
        // Gives the clock a known text before the row's values come. The 1980 row depends on it:
        // its own time would be 12:01 am (100 s less 18 s), but the clock keeps the "11:59 pm" of
        // this first update.
        QMetaObject::invokeMethod(source, "updated");  // week 2000, tow 0 first
        source->setProperty("week", week);
        source->setProperty("tow", tow);
        QMetaObject::invokeMethod(source, "updated");
        // Restored ahead of the comparisons, because a failing QCOMPARE leaves the function and
        // would hand the German locale to the tests that follow.
        QLocale::setDefault(saved);
        QCOMPARE(header->property("clockText").toString(), clock);
        QCOMPARE(header->property("dateText").toString(), date);
    }

    // Before any filter exists: placeholder texts, then a source with neither
    // an RTK nor a single-point filter must still draw its satellites.
    void skyplotWithoutFilters()
    {
        // These placeholders can be seen only while no epoch has been shown, so this test has to
        // run before those that send one.
        QCOMPARE(text("value_Latitude"), QStringLiteral("n/a"));
        QCOMPARE(text("value_Heading"), QStringLiteral("n/a"));
        QCOMPARE(text("lastUpdateText"), QStringLiteral("Last Update:    n/a"));
        // Two epochs, as the first of a new source is stored and not shown. Both come without
        // filters, and `last` then holds the second, which is the one awaited.
        sendEpoch(false);
        sendEpoch(false);
        QVERIFY(waitForLastEpoch());
        QTRY_COMPARE(text("value_Latitude"), fixed(last.latitude, 8, "°"));
        QObject* sky = findNamed(window, "skyplot");
        QVERIFY(sky);
        // With no filter to use them, all satellites count as unused: the unused list is as long
        // as the epoch's satellite list and the used one is empty.
        QTRY_COMPARE(sky->property("unusedSatellites").toList().size(), int(last.satellites.size()));
        QCOMPARE(sky->property("usedSatellites").toList().size(), 0);
        QTRY_COMPARE(text("totalInUseText"), QStringLiteral("Total in use:  0"));
    }

    void overviewShowsSentSolution()
    {
        sendEpoch();
        QVERIFY(waitForLastEpoch());
        // The baseline is ordered north, east, down. Its length is not taken from the epoch but
        // worked out here: components 3, 4 and 12 would have to read "13.000 m".
        const double n = last.baseline[0], e = last.baseline[1], d = last.baseline[2];
        QTRY_COMPARE(text("value_Latitude"), fixed(last.latitude, 8, "°"));
        QCOMPARE(text("value_Longitude"), fixed(last.longitude, 8, "°"));
        QCOMPARE(text("value_Height"), fixed(last.height, 3, "m"));
        QCOMPARE(text("value_North"), fixed(n, 3, "m"));
        QCOMPARE(text("value_East"), fixed(e, 3, "m"));
        QCOMPARE(text("value_Down"), fixed(d, 3, "m"));
        QCOMPARE(text("value_Length"), fixed(std::sqrt(n * n + e * e + d * d), 3, "m"));
        QCOMPARE(text("value_Heading"), fixed(last.euler[0], 2, "°"));
        QCOMPARE(text("value_Pitch"), fixed(last.euler[1], 2, "°"));
        QCOMPARE(text("value_Roll"), fixed(last.euler[2], 2, "°"));
        // The reference receiver's time lags 0.8 s behind the epoch.
        QCOMPARE(text("lastCorrectionsText"), QStringLiteral("Last corrections:   0.8 s"));
        // Whole seconds, rounded down, shown as minutes and two-digit seconds: 95.7 s reads "1:35"
        // and 65 s reads "1:05". Minutes get no leading zero.
        const int runSeconds = int(std::floor(last.epoch.tow - last.startTime.tow));
        QCOMPARE(text("runtimeText"), QStringLiteral("%1:%2").arg(runSeconds / 60).arg(runSeconds % 60, 2, 10, QChar('0')));

        // 2.04 has to appear as "2.0 s", which shows that the text is cut to one decimal. The
        // frame carries no epoch, so the other values stay as they were.
        stream.send(solstream::updateTimeFrame({2.04}));
        QTRY_COMPARE(text("lastUpdateText"), QStringLiteral("Last Update:    2.0 s"));
    }

    void statusLightsFollowSolutionStatus()
    {
        sendEpoch();
        QVERIFY(waitForLastEpoch());
        QObject* header = findNamed(window, "header");
        QVERIFY(header);
        // The first comparison waits for the header to catch up with the model; the second does
        // not, as both states come with the same epoch.
        QTRY_COMPARE(header->property("mskfAttStatus").toInt(), 3);
        QCOMPARE(header->property("mskfRtkStatus").toInt(), 3);
    }

    // A stream that stops: the overview no longer shows its last values as
    // live; the next epoch brings it back.
    void overviewGoesStaleWhenStreamStops()
    {
        sendEpoch();
        QVERIFY(waitForLastEpoch());
        QObject* header = findNamed(window, "header");
        QObject* note = findNamed(window, "noDataNote");
        QVERIFY(header && note);
        // The note may still stand from a pause between tests, so the live state is awaited before
        // silence is tested.
        QTRY_VERIFY(!note->property("visible").toBool());
        QCOMPARE(text("lastCorrectionsText"), QStringLiteral("Last corrections:   0.8 s"));

        // The limit follows the model's own constant, four times its value, so a change of that
        // constant does not break the test. Nothing is sent meanwhile; the silence itself is what
        // is tested.
        QTRY_VERIFY_WITH_TIMEOUT(note->property("visible").toBool(), 4 * Tuk::kStaleAfterMs);
        QCOMPARE(note->property("text").toString(), QStringLiteral("No data"));
        QCOMPARE(text("lastCorrectionsText"), QStringLiteral("Last corrections:   no data"));
        QCOMPARE(header->property("mskfAttStatus").toInt(), 0);
        QCOMPARE(header->property("mskfRtkStatus").toInt(), 0);
        QCOMPARE(text("value_Latitude"), fixed(last.latitude, 8, "°"));  // the last values stay readable

        // One epoch is enough here, because the source is already known and its next epoch is
        // shown directly.
        sendEpoch();
        QTRY_VERIFY(!note->property("visible").toBool());
        QCOMPARE(header->property("mskfRtkStatus").toInt(), 3);
    }

    void skyplotColoursUsedSatellites()
    {
        QObject* sky = findNamed(window, "skyplot");
        QVERIFY(sky);
        // The RTK filter carries phase residuals of all six GPS satellites on
        // frequency index 1, where receiver 1 tracks them.
        QTRY_COMPARE(sky->property("numGpsSats").toInt(), 6);
        QCOMPARE(text("totalInUseText"), QStringLiteral("Total in use:  6"));
        QCOMPARE(text("legend_GPS"), QStringLiteral("GPS  6"));
        QCOMPARE(text("legend_GLONASS"), QStringLiteral("GLONASS  0"));

        // testEpoch() puts all trackings and residuals on frequency index 1, so on index 2 no
        // satellite is in use and the total drops from 6 to 0.
        click(findItem(window, "frequency2"));
        QTRY_COMPARE(sky->property("frequency").toInt(), 2);
        QTRY_COMPARE(text("totalInUseText"), QStringLiteral("Total in use:  0"));
        // Switching back proves that the count returns, and leaves the plot as the test found it.
        click(findItem(window, "frequency1"));
        QTRY_COMPARE(text("totalInUseText"), QStringLiteral("Total in use:  6"));
    }

    void menuOpensEveryPage_data()
    {
        // An empty entry marks the categories that open a page themselves: Settings, File and
        // Overview. The file name is listed apart from the entry because the two can differ, as
        // for "Multi-Sensor KF RTK" and Filter.qml.
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("pageFile");
        QTest::addColumn<QString>("pageName");

        QTest::newRow("Position") << "Solution" << "Position" << "Position.qml" << "positionPage";
        QTest::newRow("Velocity") << "Solution" << "Velocity" << "Velocity.qml" << "velocityPage";
        QTest::newRow("Acceleration") << "Solution" << "Acceleration" << "Acceleration.qml" << "accelerationPage";
        QTest::newRow("Attitude") << "Solution" << "Attitude" << "Attitude.qml" << "attitudePage";
        QTest::newRow("Accuracy") << "Solution" << "Accuracy" << "Accuracy.qml" << "accuracyPage";
        QTest::newRow("RTK filter") << "Filters" << "Multi-Sensor KF RTK" << "Filter.qml" << "filterPage";
        QTest::newRow("Camera") << "Sensors" << "Camera" << "Camera.qml" << "cameraPage";
        QTest::newRow("Barometer") << "Sensors" << "Barometer" << "Barometer.qml" << "barometerPage";
        QTest::newRow("Odometry") << "Sensors" << "Odometry" << "Odometry.qml" << "odometryPage";
        QTest::newRow("Timing") << "Sensors" << "Timing" << "Timing.qml" << "timingPage";
        QTest::newRow("Fill level") << "Sensors" << "Sensorbuffer Fill Level" << "Sensorbuffer_Fill_Level.qml"
                                    << "fillLevelPage";
        QTest::newRow("Settings") << "Settings" << "" << "Settings.qml" << "settingsPage";
        QTest::newRow("File") << "File" << "" << "File.qml" << "filePage";
        QTest::newRow("Overview") << "Overview" << "" << "Overview.qml" << "overviewPage";
    }

    void menuOpensEveryPage()
    {
        QFETCH(QString, category);
        QFETCH(QString, entry);
        QFETCH(QString, pageFile);
        QFETCH(QString, pageName);
        choose(category, entry);
        // The menu's choice, the loaded item and its name are checked in turn, so a failure tells
        // whether the press missed, the page did not load or the wrong one came.
        QTRY_COMPARE(menu()->property("pageLoaderSource").toString(), pageFile);
        QTRY_VERIFY(page());
        QCOMPARE(page()->objectName(), pageName);
        // The highlight stays on the category of the shown page.
        QTRY_COMPARE(menu()->property("activeCategoryIndex"), menu()->property("loadedCategoryIndex"));
        // One more epoch refreshes the shown page.
        sendEpoch();
        QVERIFY(waitForLastEpoch());
    }

    void plotPagesShowLastValues_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("row");
        // Rows 0 to 2 pick a vector component and expect its deviation behind it. With -1 the row
        // has no deviation; whether a norm or a single value is meant follows from the entry.
        QTest::addColumn<int>("component");  // -1: the bottom row (norm / single value)

        QTest::newRow("Position north") << "Position" << "value_North" << 0;
        QTest::newRow("Position length") << "Position" << "value_Length" << -1;
        QTest::newRow("Velocity down") << "Velocity" << "value_Down" << 2;
        QTest::newRow("Velocity speed") << "Velocity" << "value_Speed" << -1;
        QTest::newRow("Acceleration z") << "Acceleration" << "value_z" << 2;
        QTest::newRow("Acceleration absolute") << "Acceleration" << "value_Absolute Value" << -1;
        QTest::newRow("Attitude roll") << "Attitude" << "value_Roll" << 2;
        QTest::newRow("Accuracy") << "Accuracy" << "value_Accuracy" << -1;
    }

    void plotPagesShowLastValues()
    {
        QFETCH(QString, entry);
        QFETCH(QString, row);
        QFETCH(int, component);
        choose("Solution", entry);
        // Page names follow from the entry: "Position" gives "positionPage". A new row whose page
        // is named otherwise would time out here.
        QTRY_COMPARE(page()->objectName(), entry.toLower() + "Page");
        sendEpoch();
        QVERIFY(waitForLastEpoch());

        // Read after sendEpoch(), which replaces the contents of `last`. For Accuracy the pointer
        // leads to one double, so values[1] and values[2] must not be read; that is why the entry
        // is tested ahead of the negative component below.
        const double* values = entry == "Position" ? last.baseline
                             : entry == "Velocity" ? last.velocity
                             : entry == "Acceleration" ? last.acceleration
                             : entry == "Attitude" ? last.euler : &last.accuracy;
        const double* sds = entry == "Position" ? last.baselineSd
                          : entry == "Velocity" ? last.velocitySd
                          : entry == "Acceleration" ? last.accelerationSd
                          : entry == "Attitude" ? last.eulerSd : &last.accuracySd;
        const QString unit = entry == "Velocity" ? "m/s" : entry == "Acceleration" ? "m/s²"
                           : entry == "Attitude" ? "°" : "m";
        // A component of 1.234 with a deviation of 0.01 reads "1.234 m    ±    0.010 m", with four
        // blanks on each side of the sign. Norms and the accuracy stand without a deviation.
        QString expected;
        if (entry == "Accuracy")
            expected = fixed(values[0], 3, unit);
        else if (component < 0)
            expected = fixed(std::sqrt(values[0] * values[0] + values[1] * values[1] + values[2] * values[2]), 3, unit);
        else
            expected = fixed(values[component], 3, unit) + "    ±    " + fixed(sds[component], 3, unit);
        QTRY_COMPARE(text(row), expected);
    }

    // A rover without an RTK baseline sends NaN vectors: the norm rows read
    // "n/a" like every other value text.
    void normRowsOfNanVectors_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("row");
        QTest::newRow("Position") << "Position" << "value_Length";
        QTest::newRow("Velocity") << "Velocity" << "value_Speed";
        QTest::newRow("Acceleration") << "Acceleration" << "value_Absolute Value";
    }

    void normRowsOfNanVectors()
    {
        QFETCH(QString, entry);
        QFETCH(QString, row);
        choose("Solution", entry);
        QTRY_COMPARE(page()->objectName(), entry.toLower() + "Page");
        // Built by hand instead of through sendEpoch(), because the vectors must be changed before
        // the frame is made. The time of week stays valid, so the wait below still works.
        last = testEpoch(nextIndex++);
        // The list holds pointers, so the loop writes into `last` itself and not into copies.
        for (double* v : {last.baseline, last.velocity, last.acceleration})
            std::fill(v, v + 3, qQNaN());
        stream.send(solstream::solutionFrame(last));
        QVERIFY(waitForLastEpoch());
        QTRY_COMPARE(text(row), QStringLiteral("n/a"));
        // A normal epoch follows to show that the row recovers from NaN, and so that later tests
        // do not start from invalid vectors.
        sendEpoch();
        QVERIFY(waitForLastEpoch());
        QTRY_VERIFY(text(row) != QStringLiteral("n/a"));
    }

    // Choosing another filter re-points the shown page; the chosen Parameter
    // is remembered per filter; the system switches start all on.
    void filterPage()
    {
        choose("Filters", "Multi-Sensor KF RTK");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("filterPage"));
        QQuickItem* filterPage = page();
        QTRY_COMPARE(text("filterTitle"), QStringLiteral("Multi-Sensor KF RTK"));
        // The filter exists in the model because earlier epochs brought it. The pointer lets the
        // page's texts and lists be compared with the model behind them.
        Filter* rtk = network->getTuks().front()->getFilter("Multi-Sensor KF RTK");
        QVERIFY(rtk);
        QCOMPARE(filterPage->property("entries").toStringList(), rtk->getProvidedParameters());
        QVERIFY(filterPage->property("arePlotBuffersValid").toBool());

        QObject* combo = findNamed(filterPage, "parameterComboBox");
        QVERIFY(combo);
        // Index 2 is neither the first entry nor what the other filter shows, so the later checks
        // can tell a remembered choice from a default.
        combo->setProperty("currentIndex", 2);
        QCOMPARE(rtk->getCurrentIndexInComboBox(), 2);
        QCOMPARE(filterPage->property("plotBuffers").toList().size(),
                 rtk->getPlotBuffer(rtk->getProvidedParameters().at(2)).size());

        choose("Filters", "Single Point Positioning");
        QTRY_COMPARE(text("filterTitle"), QStringLiteral("Single Point Positioning"));
        // The very same page object is expected: changing the filter re-points it without a
        // reload. The combo box pointer taken above therefore stays valid and is used again below.
        QCOMPARE(page(), filterPage);
        // This filter has had no choice made yet, so it starts at 0 and does not take over the 2
        // of the other.
        QCOMPARE(combo->property("currentIndex").toInt(), 0);
        choose("Filters", "Multi-Sensor KF RTK");
        QTRY_COMPARE(text("filterTitle"), QStringLiteral("Multi-Sensor KF RTK"));
        QCOMPARE(combo->property("currentIndex").toInt(), 2);

        // "GPS" switches every other available system off, globally.
        closeMenu();
        click(findItem(filterPage, "gnss_GPS"));
        // System ids count from 1 and the switches from 0, hence the - 1. The array is static and
        // shared by all pages, so the test can read it without the page.
        QTRY_VERIFY(!Globals::plottedGnss[Globals::galileo - 1]);
        QVERIFY(Globals::plottedGnss[Globals::gps - 1]);
        QVERIFY(!Globals::plottedGnss[Globals::glonass - 1]);

        // Opened again, the page shows every system: its "All" button is
        // selected, and so must the switches be.
        choose("Overview", "");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("overviewPage"));
        choose("Filters", "Multi-Sensor KF RTK");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("filterPage"));
        for (int id : Globals::availGnss)
            QVERIFY2(Globals::plottedGnss[id - 1], qPrintable(QString::number(id)));
        QVERIFY(findNamed(page(), "gnss_All")->property("checked").toBool());
    }

    // The sensor pages fill in as soon as their data arrives.
    void sensorPageFillsInWhenDataArrives_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("Barometer") << "Barometer";
        QTest::newRow("Odometry") << "Odometry";
    }

    void sensorPageFillsInWhenDataArrives()
    {
        QFETCH(QString, entry);
        choose("Sensors", entry);
        QTRY_COMPARE(page()->objectName(), entry.toLower() + "Page");
        QQuickItem* p = page();
        // Holds because no earlier test has sent this sensor's frames, and each row uses a sensor
        // of its own.
        QVERIFY(!p->property("arePlotBuffersValid").toBool());
        for (int i = 0; i < 2; ++i) {
            // The indices are that of the last solution epoch and the one after it: with nextIndex
            // at 40 they are 39 and 40. This keeps the sensor times next to the solution's, and
            // nextIndex is not advanced.
            const int index = nextIndex - 1 + i;
            stream.send(entry == "Barometer" ? solstream::baroFrame(solstream::makeBaroEpoch(testScene(), index, kTestRateHz))
                                             : solstream::odoFrame(solstream::makeOdoEpoch(testScene(), index, kTestRateHz)));
        }
        QTRY_VERIFY(p->property("arePlotBuffersValid").toBool());
        QCOMPARE(p->property("plotBuffers").toList().size(), 3);
        // The page must fill in place; if it were loaded again, the pointer would differ.
        QCOMPARE(page(), p);
    }

    void fillLevelChartShowsEveryReceiver()
    {
        choose("Sensors", "Sensorbuffer Fill Level");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("fillLevelPage"));
        QQuickItem* p = page();
        // The chart's axis and series are no named items, so they are read through expressions
        // evaluated inside the page.
        QCOMPARE(evaluate(p, "categoryAxis.categories").toStringList(), (QStringList{"Module 1", "Module 2"}));
        sendEpoch();
        QVERIFY(waitForLastEpoch());
        // Each of the five series is one buffer and holds one value per receiver. Index 1 is
        // compared, the receiver under "Module 2", which would show values put in the wrong order.
        for (int set = 0; set < 5; ++set) {
            const QVariantList values = evaluate(p, QString("series.at(%1).values").arg(set)).toList();
            QCOMPARE(values.size(), 2);
            QCOMPARE(values.at(1).toDouble(), last.receivers.at(1).bufferStatus[set]);
        }
        QCOMPARE(evaluate(p, "series.at(4).label").toString(), QStringLiteral("Raw Buffer"));
    }

    void filePagePlaysARecording()
    {
        choose("File", "");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("filePage"));
        QQuickItem* p = page();
        QObject* input = findNamed(p, "fileInput");
        QObject* play = findNamed(p, "playButton");
        QVERIFY(input && play);
        input->setProperty("text", "/nonexistent/TUK_solution.bin");
        // Compared without waiting: setting the text has to reach the network within the same
        // call.
        QCOMPARE(network->getSolutionFileName(), QStringLiteral("/nonexistent/TUK_solution.bin"));
        QVERIFY(!play->property("enabled").toBool());
        QCOMPARE(findNamed(p, "playbackNote")->property("text").toString(), QStringLiteral("File not found"));

        // The directory and the recording in it are removed when the function returns, so it has
        // to outlive the playback below.
        QTemporaryDir dir;
        const QString path = dir.filePath("TUK_solution.bin");
        RecordingOptions options;
        options.scene = testScene();
        options.durationS = 2;
        QVERIFY(solstream::writeRecording(path, options) > 0);
        input->setProperty("text", path);
        QTRY_VERIFY(play->property("enabled").toBool());
        QCOMPARE(findNamed(p, "playbackNote")->property("text").toString(), QString());
        // The button names what the next press will do: "Start" while nothing plays, "Pause" while
        // it does.
        QCOMPARE(play->property("text").toString(), QStringLiteral("Start"));
        click(qobject_cast<QQuickItem*>(play));
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Pause"));
        click(qobject_cast<QQuickItem*>(play));
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Start"));

        // Editing the name while it plays ends the playback.
        click(qobject_cast<QQuickItem*>(play));
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Pause"));
        // The added letter makes a path that does not exist. The button must be disabled and back
        // at "Start" at once, and the network must report that no playback runs.
        input->setProperty("text", path + "x");
        QVERIFY(!play->property("enabled").toBool());
        QCOMPARE(play->property("text").toString(), QStringLiteral("Start"));
        QCOMPARE(network->getIsPostprocRunning(), qint64(0));
    }

    // A path typed key by key and confirmed with Return (or the keypad's
    // Enter) is taken as it stands, with no line break added; a file written
    // after its path was typed is opened by the Return.
    void filePageTakesPathOnReturn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("writtenAfterTyping");
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("Return, file written after typing") << int(Qt::Key_Return) << true;
    }

    void filePageTakesPathOnReturn()
    {
        QFETCH(int, key);
        QFETCH(bool, writtenAfterTyping);
        // The row before may have left a submenu open, and it would swallow the first press.
        closeMenu();
        choose("File", "");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("filePage"));
        QQuickItem* p = page();
        QQuickItem* input = findItem(p, "fileInput");
        QObject* play = findNamed(p, "playButton");
        QObject* note = findNamed(p, "playbackNote");
        QVERIFY(input && play && note);

        QTemporaryDir dir;
        const QString path = dir.filePath("TUK_solution.bin");
        RecordingOptions options;
        options.scene = testScene();
        options.durationS = 2;
        // In the late case the file must not exist while the path is typed; otherwise typing alone
        // would open it and the Return would prove nothing.
        if (!writtenAfterTyping)
            QVERIFY(solstream::writeRecording(path, options) > 0);

        click(input);
        QTRY_VERIFY(input->hasActiveFocus());
        // The field can still hold a path from an earlier row or test, so it is emptied before
        // typing; the comparison makes sure that it is.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(window, Qt::Key_Delete);
        QCOMPARE(input->property("text").toString(), QString());
        typeText(path);
        QCOMPARE(input->property("text").toString(), path);
        if (writtenAfterTyping) {
            // The page has looked for the file while the path was typed and found none. Writing it
            // now changes nothing on the page until the key is pressed.
            QCOMPARE(note->property("text").toString(), QStringLiteral("File not found"));
            QVERIFY(solstream::writeRecording(path, options) > 0);
        }

        QTest::keyClick(window, Qt::Key(key));
        // The text must equal the path exactly; a line break inserted by the key would make it
        // longer and name another file.
        QCOMPARE(input->property("text").toString(), path);
        QCOMPARE(network->getSolutionFileName(), path);
        QVERIFY(network->getSolutionFileOpened());
        QCOMPARE(note->property("text").toString(), QString());
        QVERIFY(play->property("enabled").toBool());
        QCOMPARE(play->property("text").toString(), QStringLiteral("Start"));

        // Once open, a second Return leaves the playback running.
        click(qobject_cast<QQuickItem*>(play));
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Pause"));
        // Pressing the button may have taken the focus, and the key must arrive in the field.
        input->forceActiveFocus();
        QTest::keyClick(window, Qt::Key(key));
        QCOMPARE(input->property("text").toString(), path);
        // Still running after the second key: opening the file anew would have stopped it. The
        // press below then pauses it, so that no playback runs into the next test.
        QCOMPARE(network->getIsPostprocRunning(), qint64(1));
        click(qobject_cast<QQuickItem*>(play));
        QTRY_COMPARE(play->property("text").toString(), QStringLiteral("Start"));
    }

    // An invalid address is said and stays in its field; nothing is dialled
    // until the address is one.
    void settingsPageConnectsToPrimary()
    {
        SettingsPage settings;
        QVERIFY(openSettings(settings));
        auto* const connectButton = settings.connectButton;
        auto* const disconnectButton = settings.disconnectButton;
        auto* const ipInput = settings.ipInput;
        QCOMPARE(ipInput->property("text").toString(), QStringLiteral("127.0.0.1"));

        // Connect is offered while there is no link, so the test ends the present one first.
        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connect"));
        QVERIFY(connectButton->property("enabled").toBool());
        QVERIFY(!disconnectButton->property("enabled").toBool());

        // "192.168.1" would dial 192.168.0.1 if taken as the system reads it.
        for (const char* typed : {"300.1.2.3", "127.0.0.256", "192.168.1"}) {
            // The wrong text stays in the field while the network keeps its old address. Each
            // round therefore starts from the same disconnected state, and the three values can be
            // tried in a row.
            ipInput->setProperty("text", typed);
            click(qobject_cast<QQuickItem*>(connectButton));
            QCOMPARE(text("linkNote"), QStringLiteral("Not an IP address: \"%1\"").arg(typed));
            QCOMPARE(ipInput->property("text").toString(), QString(typed));
            // Checked right after the press: a refused address must not reach the network even for
            // a moment.
            QCOMPARE(network->getIp(), QStringLiteral("127.0.0.1"));
            QCOMPARE(network->getState(), Network::Disconnected);
            QCOMPARE(connectButton->property("text").toString(), QStringLiteral("Connect"));
            QVERIFY(connectButton->property("enabled").toBool());
        }

        ipInput->setProperty("text", "127.0.0.1");
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(disconnectButton->property("text").toString(), QStringLiteral("Disconnect"));
        QCOMPARE(text("linkNote"), QString());
    }

    // Connect to an address with no route (only loopback exists here) fails
    // at once: the page is back at Connect with the reason, not stuck at
    // "Connecting" / "Abort", and a later Connect makes the link.
    void settingsPageLinkThatFailsAtOnce()
    {
        closeMenu();
        SettingsPage settings;
        QVERIFY(openSettings(settings));
        auto* const connectButton = settings.connectButton;
        auto* const disconnectButton = settings.disconnectButton;
        auto* const ipInput = settings.ipInput;
        auto* const portInput = settings.portInput;

        // With the link ended by hand, no automatic retry can mix with the attempt made below.
        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_VERIFY(connectButton->property("enabled").toBool());
        ipInput->setProperty("text", "10.1.2.3");
        portInput->setProperty("text", "6001");
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(text("linkNote"), QStringLiteral("Link to 10.1.2.3:6001 failed: Network unreachable"));
        // Past a retry's interval it is still so: nothing goes on.
        QTest::qWait(2 * Network::kReconnectIntervalMs);
        QCOMPARE(connectButton->property("text").toString(), QStringLiteral("Connect"));
        QVERIFY(connectButton->property("enabled").toBool());
        QCOMPARE(disconnectButton->property("text").toString(), QStringLiteral("Disconnect"));
        QVERIFY(!disconnectButton->property("enabled").toBool());
        // The address stays in the field for the user to correct, although the attempt is over.
        QCOMPARE(ipInput->property("text").toString(), QStringLiteral("10.1.2.3"));

        ipInput->setProperty("text", "127.0.0.1");
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(text("linkNote"), QString());
    }

    // Connecting where nothing listens says that the link failed, and why;
    // once the link is made the note goes.
    void settingsPageSaysWhenTheLinkFails()
    {
        // A submenu left open by an earlier test would take the first press for itself.
        closeMenu();
        SettingsPage settings;
        QVERIFY(openSettings(settings));
        auto* const connectButton = settings.connectButton;
        auto* const disconnectButton = settings.disconnectButton;
        auto* const portInput = settings.portInput;
        QObject* note = findNamed(page(), "linkNote");
        QVERIFY(note);
        QCOMPARE(note->property("text").toString(), QString());

        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_VERIFY(connectButton->property("enabled").toBool());
        portInput->setProperty("text", "6099");
        click(qobject_cast<QQuickItem*>(connectButton));
        // A refused connection is tried again on its own, unlike the unreachable network in the
        // test above. The end of this test builds on that: it changes the port and presses
        // nothing.
        QTRY_COMPARE(note->property("text").toString(),
                     QStringLiteral("Link to 127.0.0.1:6099 failed: Connection refused"));
        QVERIFY(note->property("visible").toBool());

        // The stream's port again: the next retry makes the link.
        network->setPort(QStringLiteral("6001"));
        // Ten seconds instead of the usual five, since the link comes with the next retry and not
        // at once.
        QTRY_COMPARE_WITH_TIMEOUT(connectButton->property("text").toString(), QStringLiteral("Connected"), 10000);
        QCOMPARE(note->property("text").toString(), QString());
    }

    // Connect where nothing listens: the link is dialled again behind the
    // page, so the page says Connecting and offers Abort, which ends the
    // dialling for good (a server opened there later sees no one).
    void settingsPageShowsRedialAndAborts()
    {
        closeMenu();
        SettingsPage settings;
        QVERIFY(openSettings(settings));
        auto* const connectButton = settings.connectButton;
        auto* const disconnectButton = settings.disconnectButton;
        auto* const portInput = settings.portInput;

        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_VERIFY(connectButton->property("enabled").toBool());
        portInput->setProperty("text", "6098");
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(text("linkNote"), QStringLiteral("Link to 127.0.0.1:6098 failed: Connection refused"));
        // Created once the first refusal has been reported, so the changes that led to it are not
        // counted. wait() returns false when no signal came, and so each round proves that a whole
        // retry passed without a change of state.
        QSignalSpy states(network.get(), &Network::connectionStateChanged);
        for (int round = 0; round < 2; ++round) {
            QCOMPARE(connectButton->property("text").toString(), QStringLiteral("Connecting"));
            QVERIFY(!connectButton->property("enabled").toBool());
            QCOMPARE(disconnectButton->property("text").toString(), QStringLiteral("Abort"));
            QVERIFY(disconnectButton->property("enabled").toBool());
            // Past the next retry, refused again: still so.
            QVERIFY(!states.wait(Network::kReconnectIntervalMs + 500));
        }

        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connect"));
        QVERIFY(connectButton->property("enabled").toBool());
        QCOMPARE(disconnectButton->property("text").toString(), QStringLiteral("Disconnect"));
        QVERIFY(!disconnectButton->property("enabled").toBool());
        // The server now listens on the port that was refused before. Any dialling still going on
        // would succeed here and be seen by the spy; two intervals and half a second give it the
        // time.
        QTcpServer late;
        QVERIFY(late.listen(QHostAddress::LocalHost, 6098));
        QSignalSpy dialled(&late, &QTcpServer::newConnection);
        QVERIFY(!dialled.wait(2 * Network::kReconnectIntervalMs + 500));
        QCOMPARE(network->getState(), Network::Disconnected);
        // Closed so that the port refuses again; the next test dials it and expects exactly that.
        late.close();

        portInput->setProperty("text", "6001");
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(text("linkNote"), QString());
    }

    // An address that is not one stays said until the user edits the field
    // (the link's own note, here the last refusal, shows again) or connects
    // anew.
    void settingsPageKeepsRefusedAddressSaid()
    {
        closeMenu();
        SettingsPage settings;
        QVERIFY(openSettings(settings));
        auto* const connectButton = settings.connectButton;
        auto* const disconnectButton = settings.disconnectButton;
        auto* const ipInput = settings.ipInput;
        auto* const portInput = settings.portInput;

        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_VERIFY(connectButton->property("enabled").toBool());
        portInput->setProperty("text", "6098");
        click(qobject_cast<QQuickItem*>(connectButton));
        const QString refused = QStringLiteral("Link to 127.0.0.1:6098 failed: Connection refused");
        QTRY_COMPARE(text("linkNote"), refused);
        // Ends the retries behind the page, so that no new refusal can write its note over the one
        // tested below.
        click(qobject_cast<QQuickItem*>(disconnectButton));
        QTRY_VERIFY(connectButton->property("enabled").toBool());

        // Set back before the bad address is tried, so that the last press of the test reaches the
        // stream with the address alone corrected.
        portInput->setProperty("text", "6001");
        click(ipInput);
        // The address field wraps an inner item that takes the keys; typing before it has the
        // focus would be lost.
        QTRY_VERIFY(ipInput->property("input").value<QQuickItem*>()->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Backspace);
        typeText("256");
        QCOMPARE(ipInput->property("text").toString(), QStringLiteral("127.0.0.256"));
        click(qobject_cast<QQuickItem*>(connectButton));
        const QString said = QStringLiteral("Not an IP address: \"127.0.0.256\"");
        QCOMPARE(text("linkNote"), said);
        // Watches the network's own note for longer than a retry would take: it must stay
        // unchanged, and so must the text on the page.
        QSignalSpy notes(network.get(), &Network::linkNoteChanged);
        QVERIFY(!notes.wait(Network::kReconnectIntervalMs + 500));
        QCOMPARE(text("linkNote"), said);

        click(ipInput);
        QTest::keyClick(window, Qt::Key_End);
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(text("linkNote"), refused);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Backspace);
        typeText("1");
        QCOMPARE(ipInput->property("text").toString(), QStringLiteral("127.0.0.1"));
        click(qobject_cast<QQuickItem*>(connectButton));
        QTRY_COMPARE(connectButton->property("text").toString(), QStringLiteral("Connected"));
        QCOMPARE(text("linkNote"), QString());
    }

    // A click zooms about the pointer (left in, right out) and leaves Match;
    // a drag moves the map, ends Match and Track, and does not zoom.
    void mapMouse()
    {
        closeMenu();
        QQuickItem* map = findItem(window, "map");
        QVERIFY(map);
        const QPoint centre = map->mapToScene(QPointF(map->width() / 2, map->height() / 2)).toPoint();
        // Match is set first, since the click is expected to end it; starting from Free the check
        // would prove nothing.
        map->setProperty("reloadModus", Globals::reloadModusMatch);
        const int zoom = map->property("zoomLevel").toInt();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
        QCOMPARE(map->property("zoomLevel").toInt(), zoom + 1);
        QCOMPARE(map->property("reloadModus").toInt(), Globals::reloadModusFree);
        // The right click undoes the zoom of the left one, which gives the drag below the same
        // level to compare with.
        QTest::mouseClick(window, Qt::RightButton, Qt::NoModifier, centre);
        QCOMPARE(map->property("zoomLevel").toInt(), zoom);

        map->setProperty("reloadModus", Globals::reloadModusTrack);
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, centre);
        // Moves of (10, 5) each, the last at (50, 25), where the button is released. They are
        // built by hand so that they carry the left button as held down.
        for (int step = 1; step <= 5; ++step) {
            QMouseEvent move(QEvent::MouseMove, centre + QPoint(10 * step, 5 * step), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(window, &move);
        }
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, centre + QPoint(50, 25));
        // The release after a drag must not count as a click, which would have raised the zoom by
        // one.
        QCOMPARE(map->property("zoomLevel").toInt(), zoom);
        QCOMPARE(map->property("reloadModus").toInt(), Globals::reloadModusFree);
    }

    // The track list names every registered track and toggles its visibility.
    void trackDropdown()
    {
        QQuickItem* selector = findItem(window, "trackSelector");
        QVERIFY(selector);
        click(selector);
        QQuickItem* dropdown = findItem(window, "trackDropdown");
        QTRY_VERIFY(dropdown->isVisible());
        QQuickItem* row = findItem(dropdown, "trackRow_Currently Best Solution");
        QVERIFY(row);
        // The row's name belongs to the source's own position buffer, so the visibility is read
        // from the model and not from the check mark in the list.
        auto* track = network->getTuks().front()->getPositionBuffer();
        QVERIFY(track->getIsVisibleInMap());
        click(row);
        QTRY_VERIFY(!track->getIsVisibleInMap());
        // The second press proves that the row toggles, and leaves the track visible for later
        // tests.
        click(row);
        QTRY_VERIFY(track->getIsVisibleInMap());
        // A press outside the map page closes the list.
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(300, 700));
        QTRY_VERIFY(!dropdown->isVisible());
    }

    // A choice in a drop-down closes it: an entry of the menu closes its
    // submenu, so that the next press reaches the page chosen.
    void menuClosesOnChoice_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("pageName");
        QTest::newRow("Position") << "Solution" << "Position" << "positionPage";
        QTest::newRow("RTK filter") << "Filters" << "Multi-Sensor KF RTK" << "filterPage";
        QTest::newRow("Barometer") << "Sensors" << "Barometer" << "barometerPage";
    }

    void menuClosesOnChoice()
    {
        QFETCH(QString, category);
        QFETCH(QString, entry);
        QFETCH(QString, pageName);
        // Makes sure that the filters are known, so the submenu has its entries even if this test
        // is run by itself.
        QVERIFY(sendShownEpoch());
        closeMenu();
        // Starting from the overview makes the choice a real change of page; on a page already
        // shown, the check of its name would pass without the press.
        choose("Overview", "");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("overviewPage"));
        QQuickItem* box = findItem(window, "submenu_" + category);
        QVERIFY(box);
        choose(category, entry);
        QTRY_COMPARE(page()->objectName(), pageName);
        QVERIFY(!menu()->property("isOpen").toBool());
        // Not waited for: by the time the new page is there, the submenu has to be shut.
        QCOMPARE(box->height(), 0.0);
        // Back at the bottom, this area cannot take the next press that is meant for the page.
        QCOMPARE(findItem(window, "closeArea")->z(), 0.0);
        QCOMPARE(menu()->property("activeCategoryIndex"), menu()->property("loadedCategoryIndex"));
    }

    // Right after the filter is chosen in the menu, a click opens the
    // Parameter list, and a choice there closes it and is plotted.
    void filterParameterListClosesOnChoice()
    {
        QVERIFY(sendShownEpoch());
        closeMenu();
        choose("Overview", "");
        choose("Filters", "Multi-Sensor KF RTK");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("filterPage"));
        QQuickItem* filterPage = page();
        Filter* rtk = network->getTuks().front()->getFilter("Multi-Sensor KF RTK");
        QVERIFY(rtk);
        auto* combo = qobject_cast<QQuickItem*>(findNamed(filterPage, "parameterComboBox"));
        QVERIFY(combo);
        QObject* popup = combo->property("popup").value<QObject*>();
        QVERIFY(popup);
        // An entry other than the current one, 2 if 1 is selected and 1 otherwise, so that the
        // choice shows as a change whatever earlier tests left.
        const int chosen = combo->property("currentIndex").toInt() == 1 ? 2 : 1;

        click(combo);
        // `opened` turns true once the opening transition is over, so the press below meets a list
        // at rest.
        QTRY_VERIFY(popup->property("opened").toBool());
        auto* list = popup->property("contentItem").value<QQuickItem*>();
        QVERIFY(list);
        QQuickItem* item = nullptr;
        // The list creates its rows as needed and returns null for one that does not exist yet, so
        // the call is repeated until it yields an item.
        QTRY_VERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item),
                                              Q_ARG(int, chosen)) &&
                    item);
        QCOMPARE(item->property("text").toString(), rtk->getProvidedParameters().at(chosen));
        click(item);

        // `visible` turns false after the closing transition has ended, so this waits until the
        // list is really gone.
        QTRY_VERIFY(!popup->property("visible").toBool());
        QCOMPARE(combo->property("currentIndex").toInt(), chosen);
        // The box, the filter behind it and the number of plotted curves must agree; the box alone
        // could change without the choice reaching the plot.
        QCOMPARE(rtk->getCurrentIndexInComboBox(), chosen);
        QCOMPARE(filterPage->property("plotBuffers").toList().size(),
                 rtk->getPlotBuffer(rtk->getProvidedParameters().at(chosen)).size());
    }

    // Pressing outside an open submenu closes it and the highlight returns to
    // the category of the shown page.
    void pressOutsideClosesSubmenu()
    {
        choose("Overview", "");
        QTRY_COMPARE(page()->objectName(), QStringLiteral("overviewPage"));
        click(findItem(window, "category_Sensors"));
        QTRY_VERIFY(menu()->property("isOpen").toBool());
        // Categories are counted from 0: Sensors is 3 and Overview, expected again after the press
        // outside, is 0.
        QCOMPARE(menu()->property("activeCategoryIndex").toInt(), 3);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(600, 700));
        QTRY_VERIFY(!menu()->property("isOpen").toBool());
        QCOMPARE(findItem(window, "submenu_Sensors")->height(), 0.0);
        QCOMPARE(menu()->property("activeCategoryIndex").toInt(), 0);
        QCOMPARE(page()->objectName(), QStringLiteral("overviewPage"));
    }

    // Leaving the menu with the mouse closes an open submenu after a while.
    void leavingMenuClosesSubmenu()
    {
        QQuickItem* cell = findItem(window, "category_Solution");
        click(cell);
        QTRY_VERIFY(menu()->property("isOpen").toBool());
        // The pointer leaves the menu without a press. The check right after it shows that the
        // submenu waits a while before it closes, and the longer limit below leaves time for that.
        QTest::mouseMove(window, QPoint(690, 740));
        QVERIFY(menu()->property("isOpen").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!menu()->property("isOpen").toBool(), 10000);
        QCOMPARE(findItem(window, "submenu_Solution")->height(), 0.0);
        // Index 0 is the overview, left as the shown page by the test before; this test chooses
        // none itself.
        QCOMPARE(menu()->property("activeCategoryIndex").toInt(), 0);
    }
};

int main(int argc, char** argv)
{
    // A main of its own, and not Qt's ready-made macro, lets the monitor's settings be applied to
    // the application before the first test builds a window.
    QApplication app(argc, argv);
    monitorapp::configureApplication(app);
    TestMonitorPages test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_monitor_pages.moc"
