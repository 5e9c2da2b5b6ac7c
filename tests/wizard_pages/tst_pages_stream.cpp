// Correction-stream pages: the stream field and its history, the check of
// the stream's form, where the history comes from and goes to, the station's
// second mode, and the masking of the password part.

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include "pageharness.h"
#include "pagestate.h"

using pagestate::global;
using pagestate::globalJson;
using pagestate::loadWithState;

namespace {

// The live page and the station page show the same stream entry and history buttons, so the tests
// below reach both through the same item names.
const QString kStreamLive = QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml");
const QString kStreamStation = QStringLiteral("SelectionPage4_RTCM_Calib_Modus.qml");
// One bullet stands for one hidden character. The masked text therefore has the length of the real
// one, and a cursor position means the same place in both.
const QString kBullet = QString(QChar(0x2022));

// The three paths differ in user, password, host, port and mount point, so a mismatch shows at
// once which entry was used. The password of kPath2 holds "=", the sign that also separates name
// and value in the option file.
const QString kPath0 = QStringLiteral("alice:pw1@caster.a:2101/M1");
const QString kPath1 = QStringLiteral("bob:hunter22@caster.b:2102/M2");
const QString kPath2 = QStringLiteral("carol:x=y@caster.c:2103/M3");

// An option file with one active path and three commented-out ones. The tests expect the "#"
// lines, in their order, as the history; the active path is not expected among the history
// entries.
QByteArray historyFile()
{
    return QByteArray("inpstr4-path       =current:secret@caster.z:2101/NOW\n") +
           "# inpstr4-path       =" + kPath0.toUtf8() + "\n" + "# inpstr4-path       =" + kPath1.toUtf8() + "\n" +
           "# inpstr4-path       =" + kPath2.toUtf8() + "\n";
}

// What the page should show for a path: one bullet for each character between the first ":" and
// the last "@". In kPath0 these stand at 5 and 9, so 9 - 5 - 1 = 3 bullets replace "pw1". Taking
// the last "@" keeps a password that holds "@" wholly hidden. The text must have a ":" before its
// last "@", as the two positions are used unchecked.
QString masked(const QString& text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    const int at = text.lastIndexOf(QLatin1Char('@'));
    return text.left(colon + 1) + kBullet.repeated(at - colon - 1) + text.mid(at);
}

// Every text shown in the window (items with a "text" property).
QStringList shownTexts(QQuickWindow* window)
{
    QStringList texts;
    // The search goes down through all levels of children and does not ask whether an item is
    // visible, so a text in a hidden item is collected too.
    const QList<QQuickItem*> items = window->contentItem()->findChildren<QQuickItem*>();
    for (QQuickItem* it : items) {
        const QVariant t = it->property("text");
        // An item without a "text" property gives an invalid variant and is skipped; an empty text
        // is valid and is kept.
        if (t.isValid())
            texts << t.toString();
    }
    return texts;
}

// The keys go to the window, which hands them to the item with the focus, so the caller must focus
// the field and set its cursor first. Characters outside Latin-1 cannot be typed this way.
void typeKeys(QQuickWindow* window, const QString& text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The history as the page holds it, unmasked, as JSON text to compare with json().
QString history(PageHarness& h)
{
    return globalJson(h, QStringLiteral("rtcmExamplePaths_Global"));
}

// Builds the text that history() should return, for example ["a","b"], with no spaces. Nothing is
// escaped, so the entries must hold no quote or backslash.
QString json(const QStringList& list)
{
    QString out = QStringLiteral("[");
    for (int i = 0; i < list.size(); ++i)
        out += (i ? QStringLiteral(",\"") : QStringLiteral("\"")) + list.at(i) + QStringLiteral("\"");
    return out + QStringLiteral("]");
}

// Module and station, each holding kPath0 as its correction stream and the
// three paths as its history.
bool startWithPaths(PageHarness& h)
{
    // The order matters: the address table needs the addresses of both peers, so both are started
    // before it is written. The first failure ends the chain, and the callers check the result
    // with QVERIFY.
    if (!h.startModule() || !h.startStation() ||
        !PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()))
        return false;
    // Both devices get the same values, so a test can refuse a write on either one and compare
    // with the same paths afterwards.
    for (FakePeer* peer : {h.module(), h.station()}) {
        peer->device.setProperty("ntripConfig", 0, kPath0.toStdString());
        peer->device.setProperty("configHistory0", 0, kPath0.toStdString());
        peer->device.setProperty("configHistory1", 0, kPath1.toStdString());
        peer->device.setProperty("configHistory2", 0, kPath2.toStdString());
    }
    return true;
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own PageHarness, so pages and fake devices do not
// outlive it; what tests could pass on to each other is the data folder and the collected QML
// warnings, which init() deals with.
class PagesStream : public QObject {
    Q_OBJECT

private slots:
    // Runs once, before the first test, so the types are there when the first page is loaded.
    void initTestCase() { PageHarness::initTypes(); }
    // Runs before each test and before each data row.
    void init()
    {
        // An option file written by one test would otherwise supply the history of the next.
        PageHarness::resetDataFolder();
        // Takes out warnings left from before, so that the check at the end of a test speaks of
        // that test alone.
        PageHarness::takeQmlWarnings();
    }

    // Older module software: the history comes from the option file; a
    // picked entry fills the field, and leaving with it keeps the order.
    void pickedHistoryEntryKeepsTheOrder()
    {
        // The file has to be in place before the page is loaded, and after init() has reset the
        // folder.
        QVERIFY(pagestate::writeOptionFile(historyFile()));
        PageHarness h;
        QVERIFY2(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", false}}), qPrintable(h.lastError()));
        // The history may arrive after the page has loaded, so the first entry is waited for; the
        // ones after it are then compared without a wait.
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        QCOMPARE(h.text("historyButton2"), masked(kPath2));
        QCOMPARE(h.text("historyHeading"), QStringLiteral("Input History:"));
        // With no stream in the field there is nothing to leave with, so arrow and hint stay
        // hidden until an entry is picked.
        QVERIFY(!h.isVisible("streamArrow0"));
        QVERIFY(!h.isVisible("streamHint"));

        QVERIFY(h.click("historyButton1"));
        QCOMPARE(h.text("streamField"), masked(kPath1));
        // Only the display is masked: the global keeps the path with its real password.
        QCOMPARE(global(h, "rtcmRefStream").toString(), kPath1);
        QVERIFY(h.isVisible("streamHint"));
        QCOMPARE(h.text("streamHint"), QStringLiteral("<username>:<passwort>@<ip-adress>:<portnumber>/<mointpoint>"));
        QVERIFY(h.isVisible("streamArrow0"));

        // The spy must exist before the click, or a signal sent during the click would be missed.
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        // kPath1 was already the second entry. Picking it neither moves it to the front nor adds
        // it a second time.
        QCOMPARE(history(h), json({kPath0, kPath1, kPath2}));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage7_KORTU_Apriori.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A new stream, typed key by key, is stored as typed, shown masked, and
    // goes first in the history (the oldest drops out).
    void typedStreamGoesFirst()
    {
        QVERIFY(pagestate::writeOptionFile(historyFile()));
        PageHarness h;
        QVERIFY2(loadWithState(h, kStreamLive, {}), qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        // The password itself holds "@". The colon is at 4 and the last "@" at 12, so masked()
        // expects 12 - 4 - 1 = 7 bullets; cutting at the first "@" would show the rest of the
        // password.
        const QString typed = QStringLiteral("dave:s3cr@t!@ntrip.example:2101/MOUNT");
        QVERIFY(h.typeText("streamField", typed));
        QCOMPARE(global(h, "rtcmRefStream").toString(), typed);
        QCOMPARE(h.text("streamField"), masked(typed));
        QVERIFY(h.isVisible("streamArrow0"));

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        // The history keeps three entries: the typed path comes first, kPath0 and kPath1 move down
        // one place, and kPath2 is gone.
        QCOMPARE(history(h), json({typed, kPath0, kPath1}));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage7_KORTU_Apriori.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A path that is not whole user:password@host:port/mountpoint is marked
    // as it is typed (or pasted), keeps the arrow hidden, a click beside the
    // field does nothing, and Return names it: nothing reaches the module.
    // Refused with the words that say why (`why` is a part of them).
    void wrongFormIsRefused_data()
    {
        QTest::addColumn<QString>("stream");
        QTest::addColumn<bool>("paste");
        QTest::addColumn<QString>("why");
        QTest::newRow("no password") << "user@caster.a:2101/M1" << false << "no password";
        QTest::newRow("empty mount point") << "user:pw@caster.a:2101/" << false << "host:port/mountpoint";
        QTest::newRow("no port") << "user:pw@caster.a/M1" << false << "host:port/mountpoint";
        QTest::newRow("letters as port") << "user:pw@host:abc/mount" << false << "host:port/mountpoint";
        QTest::newRow("port above 65535") << "user:pw@host:99999/mount" << false << "port 1 to 65535";
        QTest::newRow("pasted line break and setting") << "user:pw@host:2101/mount\nrate = 1" << true
                                                       << "line break";
        QTest::newRow("pasted tab") << "user:pw@host:2101/mo\tunt" << true << "control character";
        // Two readings: the password might end at either "@" (pasted: typed,
        // it would pass through a good path on its way).
        QTest::newRow("mount point holding @") << "user:pw@caster.a:2101/M1@x" << true
                                               << "mount point holds \"@\"";
        QTest::newRow("scheme in front") << "ntrip://user:pw@caster.a:2101/M1" << false << "scheme";
    }
    void wrongFormIsRefused()
    {
        QFETCH(QString, stream);
        QFETCH(bool, paste);
        QFETCH(QString, why);
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        // The reference points into the peer held by h, so it is good for as long as h lives.
        fake::FakeDevice& device = h.module()->device;
        // A known old value on the device makes an unwanted write visible at the end of the test.
        device.setProperty("ntripConfig", 0, kPath0.toStdString());
        QVERIFY2(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}), qPrintable(h.lastError()));
        if (paste) {
            // Pasting puts the whole text in at once, line break or tab included, with no
            // half-typed states in between. The field needs the focus for Ctrl+V to reach it.
            QGuiApplication::clipboard()->setText(stream);
            h.item("streamField")->forceActiveFocus();
            QTest::keyClick(h.window(), Qt::Key_V, Qt::ControlModifier);
        } else {
            QVERIFY(h.typeText("streamField", stream));
        }
        // The field's own text may be masked, so the raw input is read from its parent item. This
        // shows that the bad characters did arrive and were not dropped on the way, so the refusal
        // is about the full text.
        QCOMPARE(h.item("streamField")->parentItem()->property("streamText").toString(), stream);
        QVERIFY(h.isVisible("streamProblem"));
        QVERIFY2(h.text("streamProblem").startsWith("Not valid: ") && h.text("streamProblem").contains(why),
                 qPrintable(h.text("streamProblem")));
        QVERIFY(!h.isVisible("streamArrow0"));
        // A path goes into the global as soon as its form is good, even in the middle of typing. A
        // typed row must therefore have no good path among its beginnings: in
        // "user:pw@host:99999/mount" the port is already too high before the mount point starts. A
        // new row that breaks this has to be pasted.
        QCOMPARE(global(h, "rtcmRefStream").toString(), QString());

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamHeadline0"));
        QVERIFY(h.click("streamDescription0"));
        // Gives the box time to open, so that its absence means something.
        QTest::qWait(100);
        QVERIFY(!h.property("wrongStreamBox", "visible").toBool());

        // The clicks beside the field may have moved the focus, and Return has to reach the field.
        h.item("streamField")->forceActiveFocus();
        QTest::keyClick(h.window(), Qt::Key_Return);
        QTRY_VERIFY(h.property("wrongStreamBox", "visible").toBool());
        QCOMPARE(h.property("wrongStreamBox", "title").toString(), QStringLiteral("Wrong input of RTCM-Stream"));
        QCOMPARE(h.property("wrongStreamBox", "text").toString(),
                 QStringLiteral("Please consider the notation and verify your input"));
        QTest::qWait(300);  // a write, were one made, has reached the module by now
        QCOMPARE(moved.count(), 0);
        QCOMPARE(QString::fromStdString(device.property("ntripConfig").value), kPath0);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A click on the empty space of the entry leaves nothing and writes
    // nothing, even with a good path; its arrow does both.
    void onlyTheArrowLeavesWithTheStream()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        device.setProperty("ntripConfig", 0, kPath0.toStdString());
        QVERIFY2(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}), qPrintable(h.lastError()));
        const QString typed = QStringLiteral("erin:pa55@caster.e:2101/M5");
        QVERIFY(h.typeText("streamField", typed));
        // The path has a good form, so the clicks below are ignored because of where they land and
        // not because of what was typed.
        QVERIFY(!h.isVisible("streamProblem"));
        QVERIFY(h.isVisible("streamArrow0"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamHeadline0"));
        QVERIFY(h.click("streamDescription0"));
        // A late page change or write would show up within this wait; without it the two checks
        // below could pass too early.
        QTest::qWait(300);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(QString::fromStdString(device.property("ntripConfig").value), kPath0);
        QVERIFY(h.click("streamArrow0"));
        // The write reaches the device some time after the click, so the value is polled.
        QTRY_COMPARE(QString::fromStdString(device.property("ntripConfig").value), typed);
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage7_KORTU_Apriori.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Emptying the field unchecks the history; the last accepted stream stays.
    void emptyFieldUnchecksHistory()
    {
        QVERIFY(pagestate::writeOptionFile(historyFile()));
        PageHarness h;
        QVERIFY2(loadWithState(h, kStreamLive, {}), qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        QVERIFY(h.click("historyButton0"));
        QVERIFY(h.property("historyButton0", "checked").toBool());
        // Typing an empty text clears the field.
        QVERIFY(h.typeText("streamField", QString()));
        QCOMPARE(h.text("streamField"), QString());
        QVERIFY(!h.property("historyButton0", "checked").toBool());
        QVERIFY(!h.isVisible("streamHint"));
        QVERIFY(!h.isVisible("streamArrow0"));
        // The click on the entry had stored kPath0. An empty field is not taken as a new stream,
        // so the global keeps it.
        QCOMPARE(global(h, "rtcmRefStream").toString(), kPath0);
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // The password never shows: not in the field (also while the user edits
    // other parts of the path or the password itself), not in the history.
    // The stored and sent text keeps it unchanged.
    void passwordIsMaskedWhereverShown()
    {
        QVERIFY(pagestate::writeOptionFile(historyFile()));
        const QString stored = QStringLiteral("me:top=secret@caster.example:2101/MOUNT");
        PageHarness h;
        // The page starts with this stream already in the field, so the arrow is there without any
        // typing.
        QVERIFY2(loadWithState(h, kStreamLive, {{"rtcmRefStream", stored}}), qPrintable(h.lastError()));
        // Waiting for this entry makes sure that kPath1 is loaded when the shown texts are
        // searched for its password further down.
        QTRY_COMPARE(h.text("historyButton1"), masked(kPath1));
        QCOMPARE(h.text("streamField"), masked(stored));
        QVERIFY(h.isVisible("streamArrow0"));

        // Edit the mount point at the end of the field.
        QQuickItem* field = h.item("streamField");
        field->forceActiveFocus();
        // The length of the real path is also the end of the masked text, as the mask keeps the
        // length. The five Backspaces then remove exactly "MOUNT".
        field->setProperty("cursorPosition", stored.size());
        for (int i = 0; i < 5; ++i)
            QTest::keyClick(h.window(), Qt::Key_Backspace);
        typeKeys(h.window(), QStringLiteral("OTHER"));
        QCOMPARE(global(h, "rtcmRefStream").toString(), QStringLiteral("me:top=secret@caster.example:2101/OTHER"));
        // Type into the password: it is stored as typed and shown masked.
        field->setProperty("cursorPosition", 6);
        // Position 6 is behind "me:top" (3 + 3 characters), so the X lands inside the password,
        // between "top" and "=secret".
        typeKeys(h.window(), QStringLiteral("X"));
        QCOMPARE(global(h, "rtcmRefStream").toString(), QStringLiteral("me:topX=secret@caster.example:2101/OTHER"));
        QCOMPARE(h.text("streamField"), masked(QStringLiteral("me:topX=secret@caster.example:2101/OTHER")));

        // The edit left "secret" in the password, so one search covers the path both before and
        // after it; "hunter22" covers a password from the history.
        const QStringList texts = shownTexts(h.window());
        for (const QString& t : texts) {
            QVERIFY2(!t.contains(QStringLiteral("secret")), qPrintable(t));
            QVERIFY2(!t.contains(QStringLiteral("hunter22")), qPrintable(t));
        }

        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        // Only the path as it was on leaving enters the history; the states it passed through
        // while being edited do not.
        QCOMPARE(history(h), json({QStringLiteral("me:topX=secret@caster.example:2101/OTHER"), kPath0, kPath1}));
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage7_KORTU_Apriori.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Newer module software: the history is the module's, and leaving writes
    // the stream and the updated history to the module.
    void moduleHistoryReadAndWritten()
    {
        PageHarness h;
        QVERIFY(h.startModule());
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        fake::FakeDevice& device = h.module()->device;
        // No option file is written in this test, so the entries on the page can come only from
        // the module. They must be set before the page loads.
        device.setProperty("configHistory0", 0, kPath0.toStdString());
        device.setProperty("configHistory1", 0, kPath1.toStdString());
        device.setProperty("configHistory2", 0, kPath2.toStdString());
        QVERIFY2(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}), qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        QCOMPARE(h.text("historyButton2"), masked(kPath2));
        QCOMPARE(history(h), json({kPath0, kPath1, kPath2}));

        const QString typed = QStringLiteral("erin:pa55@caster.e:2101/M5");
        QVERIFY(h.typeText("streamField", typed));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        // Only this value is waited for. The history compares below have no wait, so they also
        // require the history to be in place once the stream is.
        QTRY_COMPARE(QString::fromStdString(device.property("ntripConfig").value), typed);
        QCOMPARE(QString::fromStdString(device.property("configHistory0").value), typed);
        // Each older entry moves down one slot: kPath0 from 0 to 1, kPath1 from 1 to 2. kPath2
        // falls out.
        QCOMPARE(QString::fromStdString(device.property("configHistory1").value), kPath0);
        QCOMPARE(QString::fromStdString(device.property("configHistory2").value), kPath1);
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage7_KORTU_Apriori.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A path the device does not take is said with its words, the page stays
    // (no calibration on the station's old stream), and nothing of it is on
    // the device.
    void refusedPathIsSaidAndThePageStays_data()
    {
        QTest::addColumn<bool>("station");
        QTest::addColumn<QString>("refused");
        QTest::newRow("module, input path") << false << "ntripConfig";
        QTest::newRow("station, input path") << true << "ntripConfig";
        // Here the device has nothing against the input path itself. One refused history entry
        // must be enough to keep the new stream off the device as well.
        QTest::newRow("station, history entry") << true << "configHistory1";
    }
    void refusedPathIsSaidAndThePageStays()
    {
        QFETCH(bool, station);
        QFETCH(QString, refused);
        PageHarness h;
        QVERIFY(startWithPaths(h));
        fake::FakeDevice& device = (station ? h.station() : h.module())->device;
        // Set before the page loads, so the refusal is waiting when the arrow is clicked.
        device.refuseWrite(refused.toStdString());
        QVERIFY2(loadWithState(h, station ? kStreamStation : kStreamLive, {{"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        // An "@" in the user name is a good form: the user ends at the first ":" and the password
        // at the last "@". The visible arrow below confirms that the page accepts it.
        const QString typed = QStringLiteral("me@mail.example:pa55@caster.e:2101/M5");
        QVERIFY(h.typeText("streamField", typed));
        QVERIFY(h.isVisible("streamArrow0"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        const QString text = h.text("settingsRefusedBox");
        // arg() fills both %1 with the same name, as the box names the setting and then repeats
        // the device's words, which name it again.
        QVERIFY2(text.contains(QStringLiteral("refused the correction stream (%1): %1 is locked by the device")
                                   .arg(refused)),
                 qPrintable(text));
        QVERIFY2(text.startsWith(station ? "The station" : "The module"), qPrintable(text));
        QTest::qWait(300);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(QString::fromStdString(device.property("ntripConfig").value), kPath0);
        // On success the typed path would have gone into this slot, so the old value here shows
        // that the history was not shifted either.
        QCOMPARE(QString::fromStdString(device.property("configHistory0").value), kPath0);
        // No write may be left waiting on the device, where it could still take effect later.
        QVERIFY(!device.hasPendingWrites());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // A refusal whose words repeat the typed path's password, its user, or
    // an older entry's password as it moves down the history: the box says
    // the words with each secret masked, and no text in the window shows a
    // password. The page stays.
    void refusalWordsAreMaskedInTheBox_data()
    {
        QTest::addColumn<bool>("station");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("words");  // "{user}", "{password}": from the value written
        QTest::addColumn<QString>("said");
        // The typed user is "rover-u1", while the words say just "u1". That is not the whole user
        // name, so it is expected to stay readable; only the password becomes "****".
        QTest::newRow("module, input path, password alone")
            << false << "ntripConfig" << "login failed: password {password} wrong for u1"
            << "login failed: password **** wrong for u1";
        QTest::newRow("station, input path, user and password")
            << true << "ntripConfig" << "login failed: password {password} wrong for {user}"
            << "login failed: password **** wrong for ****";
        // When the typed path takes slot 0, kPath0 moves to slot 1. The words therefore repeat the
        // user and password of kPath0, which are not in the field, so masking the typed path's
        // secrets alone would not be enough.
        QTest::newRow("module, history entry, older password")
            << false << "configHistory1" << "{password} of {user} expired" << "**** of **** expired";
    }
    void refusalWordsAreMaskedInTheBox()
    {
        QFETCH(bool, station);
        QFETCH(QString, refused);
        QFETCH(QString, words);
        QFETCH(QString, said);
        PageHarness h;
        QVERIFY(startWithPaths(h));
        fake::FakeDevice& device = (station ? h.station() : h.module())->device;
        device.refuseWriteSaying(refused.toStdString(), words.toStdString());
        QVERIFY2(loadWithState(h, station ? kStreamStation : kStreamLive, {{"newConfigAPIApproach", true}}),
                 qPrintable(h.lastError()));
        QTRY_COMPARE(h.text("historyButton0"), masked(kPath0));
        const QString typed = QStringLiteral("rover-u1:Zq9secret@caster.e:2101/M5");
        QVERIFY(h.typeText("streamField", typed));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        QVERIFY(h.click("streamArrow0"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        // The whole text is compared, so anything extra in the box fails too. The mask is four
        // asterisks whatever the length: the nine characters of the typed password also become
        // "****".
        QCOMPARE(h.text("settingsRefusedBox"),
                 QStringLiteral("The %1 refused the correction stream (%2): %3\nNothing of it was written.")
                     .arg(station ? "station" : "module", refused, said));
        for (const QString& text : shownTexts(h.window())) {
            QVERIFY2(!text.contains("Zq9secret"), qPrintable(text));
            // The user name may be shown as part of the masked path, but nowhere else, so the one
            // text allowed to hold it must equal that path exactly.
            QVERIFY2(!text.contains("rover-u1") || text == masked(typed), qPrintable(text));
        }
        QTest::qWait(300);
        QCOMPARE(moved.count(), 0);
        QCOMPARE(QString::fromStdString(device.property("ntripConfig").value), kPath0);
        QVERIFY(!device.hasPendingWrites());
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }

    // Entry 0 of the station page calibrates with the stream in the field, entry 1 by least
    // squares. Both lead to the same next page and differ in the mode and stream they leave in the
    // globals.
    void stationModes_data()
    {
        QTest::addColumn<bool>("leastSquares");
        QTest::newRow("external corrections") << false;
        QTest::newRow("least squares") << true;
    }
    void stationModes()
    {
        QFETCH(bool, leastSquares);
        QVERIFY(pagestate::writeOptionFile(historyFile()));
        PageHarness h;
        // The preset stream makes the arrow of entry 0 visible from the start, and lets the test
        // see whether the chosen mode keeps or clears it.
        QVERIFY2(loadWithState(h, kStreamStation, {{"rtcmRefStream", kPath2}}), qPrintable(h.lastError()));
        QCOMPARE(h.text("historyHeading"), QStringLiteral("RTCM Input-Stream History:"));
        QVERIFY(h.isVisible("streamArrow1"));
        QVERIFY(h.isVisible("streamArrow0"));
        QSignalSpy moved(h.page(), SIGNAL(handlerLoader(QString, int)));
        // Entry 1 can be left by a click on its headline, while the stream entry is left by its
        // arrow.
        QVERIFY(h.click(leastSquares ? "streamHeadline1" : "streamArrow0"));
        QCOMPARE(global(h, "rtcm_calibration_mode").toInt(), leastSquares ? 2 : 1);
        // Least squares empties the stream, so kPath2 must not be carried into the calibration;
        // the other mode passes it on unchanged.
        QCOMPARE(global(h, "rtcmRefStream").toString(), leastSquares ? QString() : kPath2);
        QVERIFY(pagestate::movedTo(h, moved, QStringLiteral("SelectionPage5_RTCM_Start_Calib.qml")));
        QVERIFY(PageHarness::verifyNoQmlWarnings());
    }
};

// Supplies main() with an application object. The moc output is included below it because the
// Q_OBJECT class is defined in this source file, and it must come after the class.
QTEST_MAIN(PagesStream)
#include "tst_pages_stream.moc"
