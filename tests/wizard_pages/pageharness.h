#pragma once
// Harness of the wizard's page tests.
//
// Loads the real main window ("qrc:/main.qml") from the compiled-in resources
// in a QQmlApplicationEngine, with the real FileIO, TUKtoKML and Network types
// registered as the program registers them, and the chosen page as the
// loader's first page. Fake devices (remote-command service with the stateful
// fake device behind it) listen on loopback addresses of their own, and the
// test writes those addresses into the address table before it loads a page,
// so the page's controller dials the fakes. Run the test binaries inside
// scripts/isolated (CMake does).
//
// Every QML warning (binding, type and reference errors, warnings of the
// Qt Quick items) is collected; call verifyNoQmlWarnings() at the end of a
// case (or in cleanup()) to fail the case on any of them.
//
// Typical case:
//     PageHarness h;
//     QVERIFY(h.startModule());
//     QVERIFY(h.writeAddressTable(h.moduleAddress(), h.stationAddress()));
//     QVERIFY(h.load("SelectionPage1.qml"));
//     QVERIFY(h.click("modeEntry0"));
//     QVERIFY(h.waitForPage("SelectionPage2_KORTU_WiFi_4G.qml"));
//     QVERIFY2(h.verifyNoQmlWarnings(), "");

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

#include "fake_device.h"
#include "fake_module.h"

class QQmlApplicationEngine;
class QQuickItem;
class QQuickWindow;
class QWindow;

// One fake device (remote-command service, port 5001) on a loopback address.
struct FakePeer {
    explicit FakePeer(const QString& address);
    ~FakePeer();
    bool start();
    void stop();
    bool running() const { return m_running; }

    QString address;
    fake::FakeDevice device;
    fake::FakeModule service;

private:
    bool m_running = false;
};

class PageHarness : public QObject {
    Q_OBJECT
public:
    // The fakes' default addresses (any 127.0.0.N is loopback).
    static constexpr const char* kModuleAddress = "127.0.0.2";
    static constexpr const char* kStationAddress = "127.0.0.3";

    explicit PageHarness(QObject* parent = nullptr);
    ~PageHarness() override;

    // Once per binary (initTestCase): the QML and meta types as the wizard
    // registers them, and the warning collector.
    static void initTypes();

    // --- the data folder of the test's HOME ----------------------------------
    static QString documents();
    static QString dataFolder();  // documents() + "/ZelvoWizardAppData"
    static QString addressTablePath();
    // Removes the data folder and makes sure the documents folder exists (a
    // user's machine has one; the wizard never creates it).
    static void resetDataFolder();
    // Writes configs/ip_table.conf in its default layout with these addresses.
    static bool writeAddressTable(const QString& module, const QString& station);
    static QByteArray readFile(const QString& path);

    // --- fake devices ----------------------------------------------------------
    bool startModule(const QString& address = kModuleAddress);
    bool startStation(const QString& address = kStationAddress);
    FakePeer* module() const { return m_module.get(); }
    FakePeer* station() const { return m_station.get(); }
    QString moduleAddress() const;
    QString stationAddress() const;

    // --- the fixture of a test object that keeps one harness -------------------
    // Module and station at their default addresses (initTestCase).
    bool startDevices();
    // Every case from an empty data folder whose address table names the two
    // fakes, with no warning left over (init).
    bool beginCase();
    // Unloads the page; false when a QML warning arrived during the case (cleanup).
    bool endCase();

    // --- pages -------------------------------------------------------------------
    // Loads the main window with `page` (a file name such as
    // "SelectionPage1.qml") as the loader's first page. False (with the
    // reason in lastError()) when the window or the page did not load.
    bool load(const QString& page);
    // Destroys the window and the page (and so the page's objects).
    void unload();
    QQmlApplicationEngine* engine() const { return m_engine.get(); }
    QQuickWindow* window() const;
    QObject* loader() const;
    QQuickItem* page() const;
    // File name of the page the loader shows ("" when none).
    QString currentPage() const;
    bool waitForPage(const QString& page, int timeoutMs = 5000);
    // The page's frame objects.
    QObject* io() const;
    QObject* network() const;

    // --- named objects (objectName), below the window, popups included ------------
    QObject* find(const QString& name) const;
    QQuickItem* item(const QString& name) const;
    // Input waits (bounded) until the window takes input again, as a user
    // waits for the page's "Waiting for the module" layer to go; false sends
    // it at once (cases that press or type during a wait on purpose).
    bool patientInput = true;
    // True once the window takes input (at once unless patientInput).
    bool awaitInput();
    // Mouse click at the centre of the named item; false when the item is
    // missing, hidden or outside the window. A disabled item gets the click
    // too (and ignores it).
    bool click(const QString& name);
    // Moves the pointer onto the named item, or out of the window.
    bool hover(const QString& name);
    void hoverAway();
    // Sets the "text" property (bypasses validators; see typeText).
    bool setText(const QString& name, const QString& text);
    // Focuses the named text input, selects all and types `text` key by key,
    // so validators and input masks apply as for a user.
    bool typeText(const QString& name, const QString& text);
    QString text(const QString& name) const;
    QVariant property(const QString& name, const char* property) const;
    bool isVisible(const QString& name) const;

    // Waits (bounded) for `signal` (SIGNAL() form or plain signature such as
    // "tuk_version_number_changed(QString)") of `object`.
    static bool waitForSignal(QObject* object, const char* signal, int timeoutMs = 5000);

    // --- warnings --------------------------------------------------------------------
    static QStringList takeQmlWarnings();
    static QStringList takeAllWarnings();
    // True when no QML warning arrived since the last take; otherwise false,
    // with the warnings written to the test log.
    static bool verifyNoQmlWarnings();

    QString lastError() const { return m_lastError; }

private:
    bool fail(const QString& reason);
    // Moves the pointer to `at` in `w`: the real one too, where there is one.
    static void pointTo(QWindow* w, QPoint at);

    std::unique_ptr<QQmlApplicationEngine> m_engine;
    std::unique_ptr<FakePeer> m_module;
    std::unique_ptr<FakePeer> m_station;
    QString m_lastError;
};

// Every step page of the wizard, in the order of the page table.
QStringList wizardPages();
