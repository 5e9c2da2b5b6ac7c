/*
 * Loads the wizard's main window with a chosen page, drives it with synthetic mouse and keyboard
 * input and looks up objects by name, while fake peers stand in for the module and the station.
 * The message handler installed by initTypes() fills two process-wide warning lists that the take
 * functions empty. A case runs beginCase(), load(), input and waits, then endCase(); the address
 * table has to be on disk before load(), because resetting the data folder deletes it. Steps that
 * fail store a reason in m_lastError and return false, so calls can be chained in test checks.
 */
#include "pageharness.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSaveFile>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QtTest>

#include "appsetup.h"
#include "devicegate.h"

namespace {

// Guards both lists below, since Qt calls the message handler on whichever thread logs. Every
// entry of qmlWarnings is also added to allWarnings.
QMutex warningsMutex;
QStringList qmlWarnings;
QStringList allWarnings;
QtMessageHandler previousHandler = nullptr;

// The category alone is not enough: a message logged under another category still counts when its
// text names a QML file or resource. So "qrc:/main.qml:12: ..." matches by text, and category
// "qt.qml.binding" by prefix.
bool isQmlWarning(const QMessageLogContext& context, const QString& message)
{
    const QByteArray category = context.category ? QByteArray(context.category) : QByteArray();
    return category == "qml" || category == "js" || category.startsWith("qt.qml") ||
           category.startsWith("qt.quick") || message.contains(QLatin1String("qrc:/")) ||
           message.contains(QLatin1String(".qml")) || message.startsWith(QLatin1String("QQml")) ||
           message.contains(QLatin1String("QML "));
}

void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // The lock ends with this block, so the previous handler below runs without the mutex
        // held.
        QMutexLocker lock(&warningsMutex);
        allWarnings << message;
        if (isQmlWarning(context, message))
            qmlWarnings << message;
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

// An invalid variant, or an object that is no item, gives null, which findIn() accepts as an empty
// branch.
QQuickItem* asItem(const QVariant& v)
{
    return qobject_cast<QQuickItem*>(v.value<QObject*>());
}

// Depth-first through QObject children, visual children and the parts of
// popups and dialogs (their content lives outside the page's item tree
// while they are closed).
QObject* findIn(QObject* root, const QString& name, QSet<QObject*>& seen)
{
    // The same object can be reached as QObject child, visual child and popup part; `seen` keeps
    // it from being searched twice and ends any cycle.
    if (!root || seen.contains(root))
        return nullptr;
    seen.insert(root);
    if (root->objectName() == name)
        return root;
    for (QObject* child : root->children())
        if (QObject* hit = findIn(child, name, seen))
            return hit;
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems())
            if (QObject* hit = findIn(child, name, seen))
                return hit;
    }
    // Tested by class name because the popup class is private to Qt and has no public header to
    // cast with.
    if (root->inherits("QQuickPopup")) {
        for (const char* part : {"contentItem", "header", "footer", "background"})
            if (QObject* hit = findIn(asItem(root->property(part)), name, seen))
                return hit;
    }
    return nullptr;
}

bool writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and puts it in place at commit(), which also returns
    // false if an earlier write failed. A reader therefore never meets a half-written file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text);
    return file.commit();
}

}  // namespace

// ---------------------------------------------------------------------------------

FakePeer::FakePeer(const QString& a) : address(a), service(a.toStdString(), 5001)
{
    // Set before start() can run, so the service has its handler from the first command. `device`
    // is declared before `service` and so is destroyed after it.
    service.setHandler(device.handler());
}

FakePeer::~FakePeer()
{
    stop();
}

bool FakePeer::start()
{
    // Calling this while running changes nothing; after a failed start the flag stays false and
    // the next call tries again.
    if (!m_running)
        m_running = service.start();
    return m_running;
}

void FakePeer::stop()
{
    if (m_running)
        service.stop();
    m_running = false;
}

// ---------------------------------------------------------------------------------

PageHarness::PageHarness(QObject* parent) : QObject(parent) {}

PageHarness::~PageHarness()
{
    // Done here, while the fakes still exist: m_engine is declared first and would otherwise be
    // destroyed after them, leaving the page alive without its devices.
    unload();
}

void PageHarness::initTypes()
{
    static bool done = false;
    // A second installation would return collect() itself as the previous handler, and collect()
    // would then call itself without end.
    if (done)
        return;
    done = true;
    previousHandler = qInstallMessageHandler(collect);
    wizardapp::registerTypes();
}

QString PageHarness::documents()
{
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return locations.isEmpty() ? QString() : locations.first();
}

QString PageHarness::dataFolder()
{
    return documents() + QStringLiteral("/ZelvoWizardAppData");
}

QString PageHarness::addressTablePath()
{
    return dataFolder() + QStringLiteral("/configs/ip_table.conf");
}

void PageHarness::resetDataFolder()
{
    QDir(dataFolder()).removeRecursively();
    QDir().mkpath(documents());
}

bool PageHarness::writeAddressTable(const QString& module, const QString& station)
{
    QByteArray text;
    text += "# IP-table for KORTU-Module and RTCM Base Station\n";
    text += "# Please adjust for customized setup\n";
    text += "###\n";
    text += "# VERY CAREFUL WITH THE IPs: no spaces after '='\n";
    text += "###\n";
    text += "IP_KORTU_module      =" + module.toLatin1() + "\n";
    text += "IP_rtcm_station      =" + station.toLatin1() + "\n";
    text += " \n";
    return writeText(addressTablePath(), text);
}

// A file that cannot be opened and an empty file both give an empty array.
QByteArray PageHarness::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool PageHarness::startModule(const QString& address)
{
    if (!m_module)
        m_module = std::make_unique<FakePeer>(address);
    return m_module->start() || fail("fake module: " + QString::fromStdString(m_module->service.lastError()));
}

bool PageHarness::startStation(const QString& address)
{
    // As for the module, the first call fixes the address.
    if (!m_station)
        m_station = std::make_unique<FakePeer>(address);
    return m_station->start() || fail("fake station: " + QString::fromStdString(m_station->service.lastError()));
}

// The station is not started when the module fails, so lastError() keeps the module's reason.
bool PageHarness::startDevices() { return startModule() && startStation(); }

bool PageHarness::beginCase()
{
    resetDataFolder();
    if (!writeAddressTable(moduleAddress(), stationAddress()))
        return fail(QStringLiteral("address table not written"));
    // Empties both lists last, so messages from the setup above do not count against the case.
    takeAllWarnings();
    return true;
}

bool PageHarness::endCase()
{
    // Unloading comes first so that warnings raised while the page is torn down still fail the
    // case.
    unload();
    return verifyNoQmlWarnings();
}

QString PageHarness::moduleAddress() const
{
    // Falls back to the default so the address table can be written before the fake exists.
    return m_module ? m_module->address : QString::fromLatin1(kModuleAddress);
}

QString PageHarness::stationAddress() const
{
    return m_station ? m_station->address : QString::fromLatin1(kStationAddress);
}

bool PageHarness::fail(const QString& reason)
{
    // Not cleared by later successes, so the text means something only right after a call returned
    // false.
    m_lastError = reason;
    return false;
}

bool PageHarness::load(const QString& page)
{
    unload();
    m_engine = std::make_unique<QQmlApplicationEngine>();
    // Has to precede load(): initial properties are applied while the root object is being
    // created.
    m_engine->setInitialProperties({{QStringLiteral("firstPage"), page}});
    m_engine->load(QUrl(QString::fromLatin1(wizardapp::kMainPage)));
    // load() returns nothing; an empty root list is how a failure shows.
    if (m_engine->rootObjects().isEmpty())
        return fail(QStringLiteral("main window did not load"));
    QQuickWindow* w = window();
    if (!w)
        return fail(QStringLiteral("main window is not a window"));
    if (!QTest::qWaitForWindowExposed(w, 5000))
        return fail(QStringLiteral("window not exposed"));
    // `this->` is needed because the parameter of the same name hides the method.
    if (!this->page())
        return fail(QStringLiteral("page %1 did not load").arg(page));
    return true;
}

void PageHarness::unload()
{
    if (!m_engine)
        return;
    // Pointers obtained earlier from find(), page() or window() dangle from here on.
    m_engine.reset();
    // Let deferred deletions of the page's objects run now, inside the case.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QQuickWindow* PageHarness::window() const
{
    if (!m_engine || m_engine->rootObjects().isEmpty())
        return nullptr;
    return qobject_cast<QQuickWindow*>(m_engine->rootObjects().first());
}

QObject* PageHarness::loader() const
{
    QQuickWindow* w = window();
    return w ? w->findChild<QObject*>(QStringLiteral("dialLoader")) : nullptr;
}

// Null while the loader has no finished item, for instance when its source failed to load.
QQuickItem* PageHarness::page() const
{
    QObject* l = loader();
    return l ? asItem(l->property("item")) : nullptr;
}

QString PageHarness::currentPage() const
{
    QObject* l = loader();
    // The source can be set before the item exists; returning "" until then keeps waitForPage()
    // from succeeding on a page that is not there yet.
    if (!l || !page())
        return QString();
    return l->property("source").toUrl().fileName();
}

bool PageHarness::waitForPage(const QString& name, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Tested before the clock, so a page already shown returns at once. qWait() runs the event
    // loop, which the page change needs to make progress.
    while (currentPage() != name) {
        if (timer.elapsed() > timeoutMs)
            return fail(QStringLiteral("page %1 not shown (showing %2)").arg(name, currentPage()));
        QTest::qWait(10);
    }
    return true;
}

QObject* PageHarness::io() const
{
    QQuickItem* p = page();
    return p ? p->property("io").value<QObject*>() : nullptr;
}

QObject* PageHarness::network() const
{
    QQuickItem* p = page();
    return p ? p->property("network_connection").value<QObject*>() : nullptr;
}

QObject* PageHarness::find(const QString& name) const
{
    QQuickWindow* w = window();
    if (!w)
        return nullptr;
    // Shared by both searches: the second skips whatever the first already went through without a
    // hit.
    QSet<QObject*> seen;
    // The page first (closed popups hang off their page), then the window's
    // items (open popups live in the window's overlay).
    if (QObject* hit = findIn(page(), name, seen))
        return hit;
    return findIn(w->contentItem(), name, seen);
}

QQuickItem* PageHarness::item(const QString& name) const
{
    return qobject_cast<QQuickItem*>(find(name));
}

bool PageHarness::awaitInput()
{
    constexpr int kInputWaitMs = 30000;
    const DeviceGate *gate = DeviceGate::instance();
    if (!patientInput || !gate)
        return true;
    QDeadlineTimer deadline(kInputWaitMs);
    // Until the page's wait layer has gone too, so that what follows sees the page.
    while (gate->held() || gate->heldShown()) {
        // Reached only while input is still held, so a release during the last wait counts as
        // success.
        if (deadline.hasExpired())
            return fail(QStringLiteral("the window took no input for %1 ms").arg(kInputWaitMs));
        QTest::qWait(10);
    }
    return true;
}

bool PageHarness::click(const QString& name)
{
    if (!awaitInput())
        return false;
    QQuickItem* it = item(name);
    if (!it)
        return fail(QStringLiteral("no item named %1").arg(name));
    if (!it->isVisible())
        return fail(QStringLiteral("item %1 is hidden").arg(name));
    // Dialogs have windows of their own.
    QQuickWindow* w = it->window();
    if (!w)
        return fail(QStringLiteral("item %1 is in no window").arg(name));
    // load() has already waited for the main window; a dialog's own window may still be on its way
    // to the screen.
    if (w != window() && !QTest::qWaitForWindowExposed(w, 3000))
        return fail(QStringLiteral("the window of item %1 is not shown").arg(name));
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    // The right and bottom edges are exclusive. In a window 1000 wide, an item 100 wide at x 940
    // has its centre at 990 and passes; at x 950 the centre is 1000 and is refused.
    if (centre.x() < 0 || centre.y() < 0 || centre.x() >= w->width() || centre.y() >= w->height())
        return fail(QStringLiteral("item %1 lies outside the window (%2,%3 in %4x%5)")
                        .arg(name).arg(centre.x()).arg(centre.y()).arg(w->width()).arg(w->height()));
    // A list or flickable that clips hides what it has scrolled away.
    for (QQuickItem* p = it->parentItem(); p; p = p->parentItem()) {
        // Both sides are in scene coordinates, so each clipping ancestor can be compared with the
        // same centre, however deeply the item is nested.
        if (p->clip() && !p->mapRectToScene(p->boundingRect()).contains(centre))
            return fail(QStringLiteral("item %1 is scrolled out of view").arg(name));
    }
    const QPoint pos = centre.toPoint();
    // The pointer arrives before the press, so hover handling runs first as it does for a user.
    QTest::mouseMove(w, pos);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, pos);
    // Delivers events already queued by the click. Anything that takes longer, such as a page
    // change, needs waitForPage() or waitForSignal().
    QCoreApplication::processEvents();
    return true;
}

bool PageHarness::hover(const QString& name)
{
    if (!awaitInput())
        return false;
    QQuickItem* it = item(name);
    if (!it || !it->isVisible())
        return fail(QStringLiteral("no visible item named %1").arg(name));
    // Unlike click(), this does not check that the centre lies inside the window or is free of
    // clipping.
    const QPointF centre = it->mapToScene(QPointF(it->width() / 2, it->height() / 2));
    pointTo(it->window(), centre.toPoint());
    return true;
}

void PageHarness::hoverAway()
{
    // A point of the page body far from the banners' controls.
    pointTo(window(), QPoint(500, 300));
}

void PageHarness::pointTo(QWindow* w, QPoint at)
{
    // Under a display server the real pointer goes there first: its own
    // events (the enter when the window was mapped, say) may still be on
    // their way and would otherwise hover wherever it stood.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCursor::setPos(w->mapToGlobal(at));
    QTest::mouseMove(w, at);
    QCoreApplication::processEvents();
}

bool PageHarness::setText(const QString& name, const QString& text)
{
    if (!awaitInput())
        return false;
    QObject* o = find(name);
    if (!o)
        return fail(QStringLiteral("no object named %1").arg(name));
    // setProperty() returns false when the object declares no such property, which is what the
    // message reports.
    return o->setProperty("text", text) || fail(QStringLiteral("%1 has no text property").arg(name));
}

bool PageHarness::typeText(const QString& name, const QString& text)
{
    if (!awaitInput())
        return false;
    QQuickItem* it = item(name);
    if (!it || !it->isVisible())
        return fail(QStringLiteral("no visible item named %1").arg(name));
    QQuickWindow* w = it->window();
    if (!w)
        return fail(QStringLiteral("item %1 is in no window").arg(name));
    w->requestActivate();
    // Key events go to the window's active focus item, so the focus has to be set before the first
    // key.
    it->forceActiveFocus();
    QMetaObject::invokeMethod(it, "selectAll");
    // The first typed key replaces the selection; with no key to type, Delete is what removes the
    // old text.
    if (text.isEmpty())
        QTest::keyClick(w, Qt::Key_Delete);
    // A validator sees each intermediate text: for "12" first "1", then "12". Characters are sent
    // as Latin-1, so `text` has to stay within that range.
    for (const QChar c : text)
        QTest::keyClick(w, c.toLatin1());
    QCoreApplication::processEvents();
    return true;
}

QString PageHarness::text(const QString& name) const
{
    QObject* o = find(name);
    // A missing object and an empty text both give ""; use find() to tell them apart.
    return o ? o->property("text").toString() : QString();
}

QVariant PageHarness::property(const QString& name, const char* property) const
{
    QObject* o = find(name);
    return o ? o->property(property) : QVariant();
}

bool PageHarness::isVisible(const QString& name) const
{
    QObject* o = find(name);
    // For an item this is the effective state, false as soon as an ancestor is hidden. Popups are
    // no items and answer through their `visible` property; a missing object counts as not
    // visible.
    if (auto* it = qobject_cast<QQuickItem*>(o))
        return it->isVisible();
    return o && o->property("visible").toBool();
}

bool PageHarness::waitForSignal(QObject* object, const char* signal, int timeoutMs)
{
    if (!object)
        return false;
    QByteArray sig(signal);
    // SIGNAL() puts a '2' before the signature and QSignalSpy expects it, so "done()" becomes
    // "2done()" while a SIGNAL() string passes unchanged.
    if (!sig.isEmpty() && sig.at(0) != '2')
        sig.prepend('2');
    // Listening starts here: a signal emitted before this call is missed, and the wait then runs
    // to its timeout.
    QSignalSpy spy(object, sig.constData());
    return spy.isValid() && spy.wait(timeoutMs);
}

QStringList PageHarness::takeQmlWarnings()
{
    QMutexLocker lock(&warningsMutex);
    QStringList out;
    // allWarnings is left alone, so warnings taken here still turn up in takeAllWarnings().
    out.swap(qmlWarnings);
    return out;
}

QStringList PageHarness::takeAllWarnings()
{
    QMutexLocker lock(&warningsMutex);
    QStringList out;
    out.swap(allWarnings);
    // The QML warnings are already among those returned; clearing them keeps a later
    // verifyNoQmlWarnings() from reporting them again.
    qmlWarnings.clear();
    return out;
}

bool PageHarness::verifyNoQmlWarnings()
{
    const QStringList warnings = takeQmlWarnings();
    // Logged at info level, which collect() does not store, so printing a warning cannot create a
    // new one. The list has been taken, so a second call returns true unless more arrived.
    for (const QString& w : warnings)
        qInfo().noquote() << "QML warning:" << w;
    return warnings.isEmpty();
}

QStringList wizardPages()
{
    // Bare file names, the form that load() takes and currentPage() returns.
    return {QStringLiteral("SelectionPage1.qml"),
            QStringLiteral("SelectionPage2_KORTU_WiFi_4G.qml"),
            QStringLiteral("SelectionPage3_KORTU_Att_Dim.qml"),
            QStringLiteral("SelectionPage4_KORTU_Antenna.qml"),
            QStringLiteral("SelectionPage5_KORTU_Rover_Dim.qml"),
            QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml"),
            QStringLiteral("SelectionPage7_KORTU_Apriori.qml"),
            QStringLiteral("SelectionPage8_KORTU_Start_TUK.qml"),
            QStringLiteral("SelectionPage2_RTCM_WiFi_4G.qml"),
            QStringLiteral("SelectionPage3_RTCM_Antenna.qml"),
            QStringLiteral("SelectionPage4_RTCM_Calib_Modus.qml"),
            QStringLiteral("SelectionPage5_RTCM_Start_Calib.qml"),
            QStringLiteral("SelectionPage2_Updates.qml"),
            QStringLiteral("SelectionPage2_POST_Att_Dim.qml"),
            QStringLiteral("SelectionPage3_POST_LoadUBX.qml"),
            QStringLiteral("SelectionPage4_POST_Rover_Dim.qml"),
            QStringLiteral("SelectionPage5_POST_Apriori.qml"),
            QStringLiteral("SelectionPage6_POST_Start_TUK.qml")};
}
