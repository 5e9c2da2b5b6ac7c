// A correction-stream password and user planted in every path a secret takes
// (typed, read from module and station, old values put back, quoted in a
// refusal, echoed by the device cut in pieces, a live run on both software
// generations with its page left and entered again, a calibration): no text
// the program produces shows them. And by clicks: the masked field puts no
// bullets on the clipboard, and a short secret is masked only as a word.
#include <QClipboard>
#include <QDirIterator>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QtTest>

#include <cstring>
#include <utility>
#include <sys/stat.h>

#include "fake_keyword_server.h"
#include "korturequest.h"
#include "pageharness.h"
#include "pagestate.h"
#include "runpages_support.h"
#include "stdout_capture.h"

using namespace runpages;
using namespace pagestate;

namespace {

const QString kStreamLive = QStringLiteral("SelectionPage6_KORTU_RTCMStream.qml");
const QString kStreamStation = QStringLiteral("SelectionPage4_RTCM_Calib_Modus.qml");
const QString kCalibration = QStringLiteral("SelectionPage5_RTCM_Start_Calib.qml");
const QString kRun = QStringLiteral("SelectionPage8_KORTU_Start_TUK.qml");
const QString kApriori = QStringLiteral("SelectionPage7_KORTU_Apriori.qml");
const QChar kBullet(0x2022);

QString randomText(int length, const char* alphabet)
{
    const int n = int(std::strlen(alphabet));
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::global()->bounded(n)]);
    return out;
}

// Every text and title of every object in every window, dialogs included.
QStringList windowTexts()
{
    QStringList texts;
    for (QWindow* w : QGuiApplication::allWindows()) {
        auto* quick = qobject_cast<QQuickWindow*>(w);
        QList<QObject*> objects{w};
        objects += w->findChildren<QObject*>();
        if (quick)
            objects += quick->contentItem()->findChildren<QObject*>();
        for (QObject* o : objects)
            for (const char* name : {"text", "title"}) {
                const QVariant v = o->property(name);
                if (v.isValid() && v.canConvert<QString>())
                    texts << v.toString();
            }
    }
    return texts;
}

}  // namespace

class PagesSecrets : public QObject {
    Q_OBJECT

    PageHarness h;
    std::unique_ptr<fake::FakeKeywordServer> moduleKeyword;
    std::unique_ptr<fake::FakeKeywordServer> stationKeyword;
    QStringList shown;  // what the pages showed, gathered as the test goes

    // The typed path's password and user, and those of the old values that
    // only the devices hold at first.
    QString password;
    QString user;
    QString oldPassword;
    QString oldUser;

    void gather() { shown += windowTexts(); }

    // Stops the live run, waits until the stop has ended, takes in what the
    // program showed and leaves the page.
    bool stopRunAndLeave()
    {
        const bool stopped =
            pressStartStop(h) &&
            QTest::qWaitFor([&] { return pageValue(h, "showsStart").toBool(); }, 10000) &&
            QTest::qWaitFor([&] { return !pageValue(h, "busy").toBool(); }, 30000);
        gather();
        h.unload();
        return stopped;
    }

    bool clickTo(const char* name, const QString& next)
    {
        return h.click(QString::fromLatin1(name)) && h.waitForPage(next, 10000);
    }

    // Where `text` holds a password or a user, or any 4 characters of a
    // password; a user may stand only in front of the masked field's bullets.
    QStringList leaks(const QString& text) const
    {
        QStringList found;
        for (const auto& [u, pw] : {std::pair(user, password), std::pair(oldUser, oldPassword)}) {
            for (int i = 0; i + 4 <= pw.size(); ++i)
                if (text.contains(pw.mid(i, 4)))
                    found << pw.mid(i, 4);
            QString rest = text;
            rest.remove(u + QLatin1Char(':') + QString(pw.size(), kBullet));
            if (rest.contains(u))
                found << u;
        }
        return found;
    }

    static QString randomPassword()
    {
        // Letters and digits in turn: no 4 characters of it can be a number
        // or a word that the program's texts hold anyway.
        QString pw;
        for (int i = 0; i < 8; ++i)
            pw += randomText(1, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ") +
                  randomText(1, "0123456789");
        return pw;
    }

    QString path(const QString& host) const { return user + ":" + password + "@" + host + ":2101/MP"; }
    QString oldPath(const QString& host) const
    {
        return oldUser + ":" + oldPassword + "@" + host + ":2101/MP";
    }

private slots:
    void initTestCase()
    {
        PageHarness::initTypes();
        QVERIFY2(h.startModule(), qPrintable(h.lastError()));
        QVERIFY2(h.startStation(), qPrintable(h.lastError()));
    }

    void init()
    {
        PageHarness::resetDataFolder();
        QVERIFY(PageHarness::writeAddressTable(h.moduleAddress(), h.stationAddress()));
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        h.unload();
        moduleKeyword.reset();
        stationKeyword.reset();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    void plantedSecretShowsNowhere()
    {
        password = randomPassword();
        user = "u" + randomText(7, "abcdefghijklmnopqrstuvwxyz");
        oldPassword = randomPassword();
        oldUser = "o" + randomText(7, "abcdefghijklmnopqrstuvwxyz");
        const QString old = oldPath("old.example");
        const QString typed = path("caster.example");
        for (FakePeer* peer : {h.module(), h.station()}) {
            peer->service.clearScripts();
            peer->device.clearKeySwitches();
            peer->device.setProperty("ntripConfig", 0, old.toStdString());
            peer->device.setProperty("configHistory0", 0, old.toStdString());
            peer->device.setProperty("configHistory1", 0, oldPath("h1.example").toStdString());
            peer->device.setProperty("configHistory2", 0, oldPath("h2.example").toStdString());
            peer->device.echoWrites(true);
        }
        moduleKeyword = std::make_unique<fake::FakeKeywordServer>(h.moduleAddress().toStdString(), 6010);
        QVERIFY2(moduleKeyword->start(), moduleKeyword->lastError().c_str());
        stationKeyword = std::make_unique<fake::FakeKeywordServer>(h.stationAddress().toStdString(), 6010);
        QVERIFY2(stationKeyword->start(), stationKeyword->lastError().c_str());
        fake::StdoutCapture outCapture;
        fake::StderrCapture errCapture;

        // Module stream page, newer software: the path typed; the module
        // refuses a history key quoting the old value, the keys before it are
        // put back (echoed), then it takes the path (echoed, cut in two).
        fake::FakeDevice& module = h.module()->device;
        const QString quoted = "cannot move " + old + ": pw " + oldPassword + " of " + oldUser + " in use";
        module.refuseWriteSaying("configHistory1", quoted.toStdString());
        QVERIFY(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}));
        QTRY_VERIFY(h.property("historyButton0", "enabled").toBool());
        QVERIFY(h.typeText("streamField", typed));
        QVERIFY(h.click("streamArrow0"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        QTRY_COMPARE(QString::fromStdString(module.property("ntripConfig").value), old);
        gather();
        QVERIFY(QMetaObject::invokeMethod(h.find("settingsRefusedBox"), "close"));
        module.clearKeySwitches();
        module.echoWrites(true);
        QVERIFY(clickTo("streamArrow0", kApriori));
        QCOMPARE(QString::fromStdString(module.property("ntripConfig").value), typed);
        gather();

        // Station stream page, then its calibration, which echoes the path's
        // parts cut in pieces and is refused with them.
        QVERIFY(loadWithState(h, kStreamStation, {{"newConfigAPIApproach", true}}));
        QTRY_VERIFY(h.property("historyButton0", "enabled").toBool());
        QVERIFY(h.typeText("streamField", typed));
        QVERIFY(clickTo("streamArrow0", kCalibration));
        gather();
        const QString refusal = "calibration failed: caster refused " + user + " with password " + password;
        h.station()->service.script(
            "Navigation.RTCM.calibrate",
            fake::Reply()
                .add(fake::Event::out(("ntrip login " + user.left(3)).toStdString()))
                .add(fake::Event::pause(60))
                .add(fake::Event::out((user.mid(3) + " / " + password.left(7)).toStdString()))
                .add(fake::Event::pause(60))
                .add(fake::Event::out((password.mid(7) + " ok\n").toStdString()))
                .add(fake::Event::failure(refusal.toStdString())));
        evaluate(h, "GlobalVariables.newConfigAPIApproach = true");
        evaluate(h, "GlobalVariables.rtcm_calibration_mode = 1");
        QVERIFY(pressStartStop(h));
        QTRY_VERIFY_WITH_TIMEOUT(h.property("calibrationFailureBox", "visible").toBool(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pageValue(h, "showsStart").toBool(), 10000);
        QVERIFY(consoleText(h).contains(" ok\n"));
        gather();
        h.unload();

        // Live run, newer software: the software's output repeats the path
        // and its parts cut across pieces; the page is left and entered again.
        module.modify([&](fake::DeviceState& s) {
            s.navigationMode = "UNMANAGED";
            s.recorderMode = "OFF";
            s.attachOutput = {("login as " + user + " with password " + password.left(5)).toStdString(),
                              (password.mid(5) + "\npath " + typed.left(12)).toStdString(),
                              (typed.mid(12) + " up, was " + old.left(9)).toStdString(),
                              (old.mid(9) + "\n").toStdString()};
            s.attachPauseMs = 0;
        });
        QVERIFY(h.load(kRun));
        evaluate(h, "GlobalVariables.kortu_att_dim = 1");
        evaluate(h, "GlobalVariables.tcp_port_kortu_accepted = ['127.0.0.1:4001']");
        evaluate(h, "GlobalVariables.serial_number_kortu_accepted = ['0123456789A']");
        evaluate(h, "GlobalVariables.rtcmRefStream = '" + typed + "'");
        evaluate(h, "GlobalVariables.rtcmExamplePaths_Global = []");
        evaluate(h, "GlobalVariables.newConfigAPIApproach = true");
        QVERIFY(pressStartStop(h));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(h).contains(" up, was "), 10000);
        gather();
        QVERIFY(clickTo("backArrow", kApriori));
        QTRY_VERIFY(h.isVisible("forwardArrow"));
        QVERIFY(clickTo("forwardArrow", kRun));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(h).contains(" up, was "), 10000);
        gather();
        QVERIFY(stopRunAndLeave());

        // Live run, older software: the keyword server's start lines repeat
        // the path; they go to the console and the start log.
        h.module()->service.script("Navigation.TUK.config.get", fake::Reply::fail("no option file"));
        moduleKeyword->setStartLines({("TUK reads " + typed + "\n").toStdString(),
                                      ("ntrip user " + user + " password " + password + "\n").toStdString(),
                                      ("was " + oldUser + " / " + oldPassword + "\n").toStdString(),
                                      "TUK line two\n"});
        moduleKeyword->setChunkSize(7);
        QVERIFY(h.load(kRun));
        evaluate(h, "GlobalVariables.kortu_att_dim = 1");
        evaluate(h, "GlobalVariables.tcp_port_kortu_accepted = ['127.0.0.1:4001']");
        evaluate(h, "GlobalVariables.serial_number_kortu_accepted = ['0123456789A']");
        evaluate(h, "GlobalVariables.rtcmRefStream = '" + typed + "'");
        evaluate(h, "GlobalVariables.rtcmExamplePaths_Global = ['" + old + "']");
        evaluate(h, "GlobalVariables.newConfigAPIApproach = false");
        QVERIFY(pressStartStop(h));
        QTRY_VERIFY_WITH_TIMEOUT(consoleText(h).contains("TUK line two"), 10000);
        gather();
        QVERIFY(stopRunAndLeave());
        h.module()->service.clearScripts();
        h.station()->service.clearScripts();
        // Whatever logs a device's words passes the start-up's message handler.
        qDebug().noquote() << "device said: login " + user + " / " + password;
        qWarning().noquote() << "device said: " + typed;

        const QString out = QString::fromStdString(outCapture.finish());
        const QString err = QString::fromStdString(errCapture.finish());

        // The paths went where they had to, and their echoes were shown.
        QVERIFY2(!shown.filter(" ok").isEmpty(), "the calibration's echo was not shown");
        QVERIFY2(out.contains("set ntripConfig = "), qPrintable(out.left(2000)));
        QVERIFY2(err.contains("dropped "), qPrintable(err.left(2000)));
        const QString optionFile = PageHarness::dataFolder() + "/configs/ZELVO.conf";
        QVERIFY(PageHarness::readFile(optionFile).contains(typed.toUtf8()));

        QStringList leaked;
        for (const QString& text : shown)
            for (const QString& l : leaks(text))
                leaked << "page: " + l + " in " + text.left(200);
        for (const QString& l : leaks(out))
            leaked << "standard output: " + l;
        for (const QString& l : leaks(err))
            leaked << "standard error: " + l;
        for (const kortu_statistic& entry : KortuRequest::getStatisticsSnapshot())
            for (const QString& l : leaks(QString::fromStdString(entry.command)))
                leaked << "call history: " + l + " in " + QString::fromStdString(entry.command);
        // Every file under HOME (the data folder is in it), but the option
        // files, which must hold the path for the positioning software.
        int files = 0;
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            if (QRegularExpression("^ZELVO(_run)?\\.conf$").match(it.fileName()).hasMatch())
                continue;
            ++files;
            for (const QString& l : leaks(QString::fromUtf8(PageHarness::readFile(file))))
                leaked << "file " + file + ": " + l;
        }
        leaked.removeDuplicates();
        QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join("\n").left(3000)));
        QVERIFY(files > 0);
        // The logs are the owner's alone.
        const QString startLog = PageHarness::dataFolder() + "/logs/log_TUK_output.txt";
        QVERIFY(PageHarness::readFile(startLog).contains("TUK line two"));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(startLog).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    // Copy and cut of the masked part do nothing, as in a password field;
    // a part without it copies as usual. A pasted text with bullets where the
    // password stands is refused with words and never written.
    void clipboardNeverGetsBullets()
    {
        const QString typed = "u1:Zq9secret@192.168.42.1:2101/MP";
        fake::FakeDevice& module = h.module()->device;
        module.clearKeySwitches();
        module.setProperty("ntripConfig", 0, "old:pw-old-1@old.example:2101/OLD");
        QVERIFY(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}));
        QVERIFY(h.typeText("streamField", typed));
        QQuickItem* field = h.item("streamField");
        field->forceActiveFocus();
        QClipboard* clipboard = QGuiApplication::clipboard();
        for (const QKeySequence::StandardKey key : {QKeySequence::Cut, QKeySequence::Copy}) {
            clipboard->setText("before");
            QTest::keySequence(h.window(), QKeySequence::SelectAll);
            QCOMPARE(field->property("selectedText").toString().size(), typed.size());
            QTest::keySequence(h.window(), key);
            QCOMPARE(clipboard->text(), QString("before"));
            QCOMPARE(global(h, "rtcmRefStream").toString(), typed);
        }
        // The mount point alone holds nothing masked.
        QVERIFY(QMetaObject::invokeMethod(field, "select", Q_ARG(int, typed.size() - 2),
                                          Q_ARG(int, typed.size())));
        QTest::keySequence(h.window(), QKeySequence::Copy);
        QCOMPARE(clipboard->text(), QString("MP"));

        // Bullets copied from elsewhere (not this field's own shown text,
        // which keeps the password behind it).
        const QString bullets = "u1:" + QString(5, kBullet) + "@192.168.42.1:2101/MP";
        clipboard->setText(bullets);
        QTest::keySequence(h.window(), QKeySequence::SelectAll);
        QTest::keySequence(h.window(), QKeySequence::Paste);
        QCOMPARE(h.text("streamField"), bullets);
        QCOMPARE(field->parentItem()->property("streamText").toString(), bullets);
        QTRY_VERIFY(h.isVisible("streamProblem"));
        QVERIFY2(h.text("streamProblem").contains(QString("holds \"%1\"").arg(kBullet)),
                 qPrintable(h.text("streamProblem")));
        QVERIFY(!h.isVisible("streamArrow0"));
        QTest::keyClick(h.window(), Qt::Key_Return);
        QVERIFY(h.isVisible("wrongStreamBox") || h.property("wrongStreamBox", "visible").toBool());
        QCOMPARE(QString::fromStdString(module.property("ntripConfig").value),
                 QString("old:pw-old-1@old.example:2101/OLD"));
        for (const fake::Request& r : h.module()->service.requests())
            QVERIFY(!QString::fromStdString(r.option("-value")).contains(kBullet));
    }

    // A one-letter user and password are masked where they stand as words,
    // never inside the device's other words.
    void shortSecretMaskedAsWordOnly()
    {
        fake::FakeDevice& module = h.module()->device;
        module.clearKeySwitches();
        module.refuseWriteSaying("ntripConfig",
                                 "caster rejected the login of {user}: bad password {password}");
        QVERIFY(loadWithState(h, kStreamLive, {{"newConfigAPIApproach", true}}));
        QVERIFY(h.typeText("streamField", "a:e@caster.example:2101/MP"));
        QVERIFY(h.click("streamArrow0"));
        QTRY_VERIFY(h.property("settingsRefusedBox", "visible").toBool());
        QCOMPARE(h.text("messageBoxText"),
                 QString("The module refused the correction stream (ntripConfig): caster rejected the login "
                         "of ****: bad password ****\nNothing of it was written."));
    }
};

QTEST_MAIN(PagesSecrets)
#include "tst_pages_secrets.moc"
