// Correction paths, solution settings and geometry through the controller,
// against the fake module's property store.

#include <QSignalSpy>
#include <QTest>

#include "korturequest.h"
#include "network.h"
#include "optionfile.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

// Loopback address the fake device is started on in initTestCase(). controller() hands the same
// one to the code under test, so the two must agree or the tests talk to nobody.
const std::string kAddress = "127.0.114.40";

// The history the refusal cases start from, and its secrets.
const QString kOld0 = QStringLiteral("old-u0:old-pw-40@caster.a:2101/M0");
const QString kOld1 = QStringLiteral("old-u1:old-pw-41@caster.b:2101/M1");
const QString kOld2 = QStringLiteral("old-u2:old-pw-42@caster.c:2101/M2");
// User and password of kOld0 to kOld2, in that order. The masking test searches its outputs for
// these literal texts, so a changed path needs the same change here; otherwise the search looks
// for something that was not used.
const QStringList kOldSecrets{"old-u0", "old-pw-40", "old-u1", "old-pw-41", "old-u2", "old-pw-42"};
// A second loopback address on which this class starts no device. pathFailures() uses it for the
// case of a module that does not answer.
const QString kNowhere = QStringLiteral("127.0.114.246");

// Parallel to kLists: index p names the same part in both, for instance 4 is "lps" here and
// KortuLpsBodyDimXYZ there. The order is also that of the argument triples of
// setGeometrieSettings(), so entries cannot be reordered in one place alone.
const char *const kParts[] = {"rcv1", "rcv2", "rcv3", "imu", "lps", "cam", "lidar", "odoF", "odoR"};
// Controller properties that hold the three axis texts of a part, in x, y, z order.
const char *const kLists[] = {"KortuGnss1BodyDimXYZ", "KortuGnss2BodyDimXYZ",    "KortuGnss3BodyDimXYZ",
                              "KortuImuBodyDimXYZ",   "KortuLpsBodyDimXYZ",      "KortuCamBodyDimXYZ",
                              "KortuLidarBodyDimXYZ", "KortuOdoFrontBodyDimXYZ", "KortuOdoRearBodyDimXYZ"};

// Builds the property key of one axis; part runs from 0 to 8 and axis from 0 to 2. The geometry
// tests number the 27 lengths in a row and come here with (i / 3, i % 3): i = 14 gives part 4 and
// axis 2, so "Navigation.tuk.lps.posBody.z".
std::string axisName(int part, int axis)
{
    return std::string("Navigation.tuk.") + kParts[part] + ".posBody." + "xyz"[axis];
}

} // namespace

// Drives Network against a fake device and compares what the controller reports with what the
// device's property store holds afterwards. One device serves the whole run and is reset before
// each test row, while the tests build controllers of their own. The usual course is to seed the
// store or inject a failure, call the controller, then check return value, signals, debug lines
// and store. Slots ending in _data feed the rows of the slot with the same base name, so the names
// must stay paired.
class tst_NetworkGeometry : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

    // Gives a fresh controller, so no state from an earlier test is carried over. Without an
    // argument it points at the fake device. Just the module address is set here; tests for the
    // correction station set the station address themselves.
    std::unique_ptr<Network> controller(const QString &address = QString())
    {
        auto n = std::make_unique<Network>();
        n->set_KORTU_ip(address.isEmpty() ? QString::fromStdString(kAddress) : address);
        return n;
    }
    // Reads the fake's store directly and not through the controller, so a mistake in the
    // controller's own reading cannot hide what was written.
    QString prop(const std::string &name) const
    {
        return QString::fromStdString(f->device.property(name).value);
    }
    // Entry 0 is the newest. QStringList::value() gives an empty text past the end of the list, so
    // a shorter list would leave the remaining entries empty instead of failing.
    void setHistory(const QStringList &paths)
    {
        for (int i = 0; i < 3; ++i)
            f->device.setProperty("configHistory" + std::to_string(i), 0, paths.value(i).toStdString());
    }
    // Newest first, the same order setHistory() takes, so the result can be compared with an
    // expected list as it stands.
    QStringList history() const
    {
        return {prop("configHistory0"), prop("configHistory1"), prop("configHistory2")};
    }

private slots:
    // Runs once before the tests. If the device has not started, the failed check here makes Qt
    // Test skip the test functions, which would otherwise fail one by one for lack of a peer.
    void initTestCase()
    {
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        QVERIFY(f->started());
    }
    // This is the smart pointer's reset(): it destroys the device while the application object
    // still exists, rather than leaving that to the destructor of the test class.
    void cleanupTestCase() { f.reset(); }
    // This is the device's own reset(), reached through the arrow; the device stays alive. Qt Test
    // calls init() before each data row as well, so failures and refusals injected by one row are
    // not meant to reach the next, and checks for a request count of zero rely on it.
    void init() { f->reset(); }

    // An unset newest entry gets the example path of the build settings (the
    // same the option-file writers use), and the page sees the second read.
    void unsetNewestEntry_data()
    {
        // The match is on the exact texts "undefined" and "null". "Null" with a capital is an
        // ordinary entry and must come back unchanged.
        QTest::addColumn<QString>("newest");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("undefined") << "undefined" << true;
        QTest::newRow("null") << "null" << true;
        QTest::newRow("Null stays") << "Null" << false;
        QTest::newRow("a path") << "u:p@caster.example:2101/M" << false;
    }
    void unsetNewestEntry()
    {
        QFETCH(QString, newest);
        QFETCH(bool, replaced);
        setHistory({newest, "second", "third"});
        // Seeded with a text that would count as unset in the history, to show that the
        // replacement is confined to the newest history entry.
        f->device.setProperty("ntripConfig", 0, "null");
        auto n = controller();
        QSignalSpy done(n.get(), &Network::getcorrectionSettingsHistory);
        // Both recorders have to exist before the call, as they are there to catch what is printed
        // and logged while it runs.
        roles::StdoutCapture capture;
        roles::DebugLines log;
        n->getLastRTCMCorrectionStream(Network::KORTU_DEVICE);
        const std::string out = capture.finish();
        // One signal, although the replaced case involves a write and another read: the page is
        // told once, when the final values are in place.
        QCOMPARE(done.size(), 1);
        // The same expectation is used for the controller's property and for the device's store
        // below. The example path therefore has to be written to the device, not just shown.
        const QString expected = replaced ? OptionFile::builtInExamplePath() : newest;
        QCOMPARE(n->property("RTCMExamplePath1").toString(), expected);
        QCOMPARE(n->property("RTCMExamplePath2").toString(), QStringLiteral("second"));
        QCOMPARE(n->property("RTCMExamplePath3").toString(), QStringLiteral("third"));
        QCOMPARE(prop("configHistory0"), expected);
        QCOMPARE(prop("ntripConfig"), QStringLiteral("null")); // the input path is not looked at
        // The example password never reaches the terminal or the log.
        QVERIFY2(out.find(OptionFile::examplePassword().toStdString()) == std::string::npos, out.c_str());
        QVERIFY(!log.mentions(OptionFile::examplePassword()));
    }

    // A failure on the middle entry. The signal still comes once, so a listener is not left
    // waiting, and the first path stays empty: entries that could be read before the failure are
    // not published as a partial history.
    void historyReadFails()
    {
        f->device.failKey("configHistory1");
        auto n = controller();
        QSignalSpy done(n.get(), &Network::getcorrectionSettingsHistory);
        roles::DebugLines log;
        n->getLastRTCMCorrectionStream(Network::KORTU_DEVICE);
        QCOMPARE(done.size(), 1);
        QVERIFY(log.contains(QStringLiteral("Not supported function: getCorrectionSettings()")));
        QCOMPARE(n->property("RTCMExamplePath1").toString(), QString());
    }

    // Rows for how the three entries are rearranged. The input moves to the front, the others keep
    // their order and the length stays three: using C on {A, B, C} gives {C, A, B}, while an
    // unknown path pushes C out.
    void historyRules_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("expected");
        const QString A = "ua:pw-a1@a.example:2101/A";
        const QString B = "ub:pw-b1@b.example:2101/B";
        const QString C = "uc:pw-c1@c.example:2101/C";
        QTest::newRow("newest again") << A << QStringList{A, B, C};
        QTest::newRow("second") << B << QStringList{B, A, C};
        QTest::newRow("third") << C << QStringList{C, A, B};
        // An empty input is no history entry, so the list stays as it was. It is still written as
        // the current stream, which historyRules() checks on ntripConfig.
        QTest::newRow("empty input") << "" << QStringList{A, B, C};
        QTest::newRow("new path") << "u:secret-pw@new.example:2101/N"
                                  << QStringList{"u:secret-pw@new.example:2101/N", A, B};
        // Differs from A in the case of the mount point alone. Paths are compared exactly, so this
        // counts as a new one and C drops out.
        const QString a = "ua:pw-a1@a.example:2101/a";
        QTest::newRow("case differs") << a << QStringList{a, A, B};
    }
    // The old history is given twice: in the store, as the device would hold it, and as arguments,
    // because setRtcmPaths() takes the three older entries from its caller.
    void historyRules()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, expected);
        const QStringList old{"ua:pw-a1@a.example:2101/A", "ub:pw-b1@b.example:2101/B",
                              "uc:pw-c1@c.example:2101/C"};
        setHistory(old);
        auto n = controller();
        roles::StdoutCapture capture;
        roles::DebugLines log;
        QVERIFY(n->setRtcmPaths(Network::KORTU_DEVICE, input, old[0], old[1], old[2]));
        const std::string out = capture.finish();
        QCOMPARE(history(), expected);
        // The current stream is the input in all the rows, including those where the history does
        // not change and the one where the input is empty.
        QCOMPARE(prop("ntripConfig"), input);
        // The text comes from the "new path" row, where the path was really written; a successful
        // write must not print or log its password.
        QVERIFY2(out.find("secret-pw") == std::string::npos, out.c_str());
        QVERIFY(!log.mentions(QStringLiteral("secret-pw")));
    }

    // A path the device does not take, on its first key or a later one: the
    // page is told the key with the device's words, and nothing of the path
    // is on the device or left waiting to be committed.
    void refusedPathIsSaid_data()
    {
        // The enum travels through the table as a plain int and is cast back at the call, which
        // avoids registering it as a meta type.
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("refused");
        QTest::newRow("module, input path") << int(Network::KORTU_DEVICE) << "ntripConfig";
        QTest::newRow("module, newest history entry") << int(Network::KORTU_DEVICE) << "configHistory0";
        QTest::newRow("station, last history entry") << int(Network::RTCM_STATION_DEVICE) << "configHistory2";
    }
    // Refuses one of the keys a path is written to and expects all of them unchanged. The rows
    // choose the current stream, the newest entry and the last entry, so a refusal is also met
    // after other keys have been accepted.
    void refusedPathIsSaid()
    {
        QFETCH(int, device);
        QFETCH(QString, refused);
        setHistory({"A", "B", "C"});
        f->device.setProperty("ntripConfig", 0, "A");
        f->device.refuseWrite(refused.toStdString());
        auto n = controller();
        // The station gets the same address as the module. One fake plays both roles, so the
        // checks on its store hold for the station row too.
        n->set_RTCM_ip(QString::fromStdString(kAddress));
        QSignalSpy said(n.get(), &Network::settingsWriteRefused);
        QVERIFY(!n->setRtcmPaths(Network::zelvo_device_t(device), "me@mail.example:pw@new.example:2101/N", "A",
                                 "B", "C"));
        // One refusal gives one message, however many keys the path would have gone to.
        QCOMPARE(said.size(), 1);
        const QString text = said.at(0).at(0).toString();
        const QString who = device == Network::KORTU_DEVICE ? "module" : "station";
        // For the first row the text begins "The module refused the correction stream
        // (ntripConfig): ntripConfig is locked by the device". The key appears twice, once from
        // the controller and once in the device's own words.
        QVERIFY2(text.startsWith(QStringLiteral("The %1 refused the correction stream (%2): %2 is locked by the device")
                                     .arg(who, refused)),
                 qPrintable(text));
        QVERIFY2(text.endsWith("Nothing of it was written."), qPrintable(text));
        // The user of this path contains an @ itself, so the path has two. Looking for "pw@"
        // catches a message that cut the path at the first one and let the password through.
        QVERIFY2(!text.contains("pw@"), qPrintable(text));
        QCOMPARE(history(), (QStringList{"A", "B", "C"}));
        QCOMPARE(prop("ntripConfig"), QStringLiteral("A"));
        // Unchanged values are not enough: keys accepted before the refusal could still be waiting
        // and would go out with the next commit.
        QVERIFY(!f->device.hasPendingWrites());
        // A later commit (another settings write) carries nothing of the path.
        QVERIFY(n->setTukSolutionSettings(Network::zelvo_device_t(device), 0, false, "5", false, false, false,
                                          false, "0"));
        QCOMPARE(history(), (QStringList{"A", "B", "C"}));
        QCOMPARE(prop("ntripConfig"), QStringLiteral("A"));
    }

    // Three ways to fail without a refusal by the device: a device number that is not known, an
    // error while writing, and a module that cannot be reached. Each returns false and is reported
    // through settingsWriteRefused.
    void pathFailures()
    {
        auto n = controller();
        roles::DebugLines log;
        QSignalSpy said(n.get(), &Network::settingsWriteRefused);
        const QString x = "u-x:pw-x42@caster.example:2101/X";
        QVERIFY(!n->setRtcmPaths(Network::zelvo_device_t(9), x, "A", "B", "C"));
        f->device.failKey("ntripConfig");
        QVERIFY(!n->setRtcmPaths(Network::KORTU_DEVICE, x, "A", "B", "C"));
        // Counts both failures so far, the unknown device and the injected one; index 1 below is
        // therefore the injected one.
        QCOMPARE(said.size(), 2);
        QVERIFY2(said.at(1).at(0).toString().contains("injected failure for ntripConfig"),
                 qPrintable(said.at(1).at(0).toString()));
        auto gone = controller(kNowhere);
        QSignalSpy goneSaid(gone.get(), &Network::settingsWriteRefused);
        QVERIFY(!gone->setRtcmPaths(Network::KORTU_DEVICE, x, "A", "B", "C"));
        QCOMPARE(goneSaid.size(), 1);
        QVERIFY(goneSaid.at(0).at(0).toString().startsWith("The module did not answer"));
        // Called after the count of goneSaid has been checked. This read failure is followed
        // through the log, where it gives the last line.
        gone->getLastRTCMCorrectionStream(Network::KORTU_DEVICE);
        // The complete list is compared, in call order, so an additional debug line fails the test
        // as well. That also shows that none of the four failures logs the path.
        QCOMPARE(log.lines(),
                 (QStringList{"setRtcmExamplePaths(): Unknown device",
                              "Not supported function: getCorrectionSettings(correctionSettings)",
                              "TCP-connection for setRtcmExamplePaths failed",
                              "TCP-connection for getLastRTCMCorrectionStream() failed"}));
    }

    // A refusal in the device's own words that repeats the password, the
    // user, both, or the whole path (a written path or an older entry moved
    // down the history): the box says the words with each secret masked, and
    // no secret reaches the box, the terminal (the words come on the error
    // stream too), the log or the call history. Short secrets are masked
    // wherever they stand, as Wi-Fi keys and PINs are; the box's own words
    // stay whole, and an empty user or password masks nothing.
    void refusalWordsAreMasked_data()
    {
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("input");
        // The fake fills in the placeholders from the value it was asked to store, so the words
        // repeat whatever the controller really sent for that key.
        QTest::addColumn<QString>("words");    // "{user}", "{password}", "{value}": from the value written
        QTest::addColumn<QString>("said");     // the device's words as the box says them
        // Texts that may not turn up in any output. The row with the one-letter user lists just
        // its password, because an "o" also stands in the box's own words and a plain search would
        // find it there.
        QTest::addColumn<QStringList>("secrets");
        const int module = int(Network::KORTU_DEVICE);
        const int station = int(Network::RTCM_STATION_DEVICE);
        const QString path = "rover-u1:Zq9secret@caster.example:2101/M1";
        const QStringList both{"rover-u1", "Zq9secret"};
        QTest::newRow("module, input path, password alone")
            << module << "ntripConfig" << path << "login failed: password {password} wrong"
            << "login failed: password **** wrong" << both;
        QTest::newRow("station, input path, user alone")
            << station << "ntripConfig" << path << "no such user {user}" << "no such user ****" << both;
        QTest::newRow("module, newest entry, both")
            << module << "configHistory0" << path << "login failed: password {password} wrong for {user}"
            << "login failed: password **** wrong for ****" << both;
        // A secret is masked even with letters directly around it. User and password joined by a
        // colon become a single mask: "rover-u1:Zq9secret@" turns into "****@", not "****:****@".
        QTest::newRow("station, input path, inside other words")
            << station << "ntripConfig" << path << "bad login x{password}y/{user}:{password}@"
            << "bad login x****y/****@" << both;
        // The whole path collapses into one mask, host and mount point included, rather than
        // keeping the readable parts around two masks.
        QTest::newRow("module, input path, whole path")
            << module << "ntripConfig" << path << "cannot open {value}" << "cannot open ****" << both;
        // With a new path the history moves down, so configHistory2 receives kOld1. The device's
        // words then hold "old-pw-41" and "old-u1", which are not in the input: masking has to
        // know the secrets of the older entries too.
        QTest::newRow("station, last entry, an older path's words")
            << station << "configHistory2" << path << "{password} expired for {user}" << "**** expired for ****"
            << both;
        // Four characters are masked inside other words too (the password
        // is one no other words of this test hold).
        QTest::newRow("module, four-letter password inside other words")
            << module << "ntripConfig" << "rover-u1:Qx7w@caster.example:2101/M1"
            << "password {password} tQx7wz"
            << "password **** t****z" << QStringList{"rover-u1", "Qx7w"};
        // Shorter ones only where they stand as a word of their own.
        QTest::newRow("station, one-letter user")
            << station << "ntripConfig" << "o:pw-for-o@caster.example:2101/M1" << "no login for {user}"
            << "no login for ****" << QStringList{"pw-for-o"};
    }
    // Lets the device refuse one key with chosen words and follows those words to all the places
    // they can reach: the box, both output streams, the debug log and the call history.
    void refusalWordsAreMasked()
    {
        QFETCH(int, device);
        QFETCH(QString, refused);
        QFETCH(QString, input);
        QFETCH(QString, words);
        QFETCH(QString, said);
        QFETCH(QStringList, secrets);
        setHistory({kOld0, kOld1, kOld2});
        f->device.setProperty("ntripConfig", 0, kOld0.toStdString());
        f->device.refuseWriteSaying(refused.toStdString(), words.toStdString());
        auto n = controller();
        n->set_RTCM_ip(QString::fromStdString(kAddress));
        QSignalSpy box(n.get(), &Network::settingsWriteRefused);
        roles::DebugLines log;
        // Standard output and standard error are captured separately, as the device's words are
        // expected on the error stream and the secrets on neither.
        fake::StdoutCapture outCapture;
        fake::StderrCapture errCapture;
        const bool written = n->setRtcmPaths(Network::zelvo_device_t(device), input, kOld0, kOld1, kOld2);
        // Both texts are collected before the first check, because a failed check leaves the
        // function at once.
        const std::string err = errCapture.finish();
        const std::string out = outCapture.finish();

        QVERIFY(!written);
        QCOMPARE(box.size(), 1);
        const QString text = box.at(0).at(0).toString();
        const QString who = device == Network::KORTU_DEVICE ? "module" : "station";
        // The whole text is compared, so masking may not touch the box's own words either. Passing
        // the three texts in one arg() call replaces them in a single pass; a percent sign in the
        // device's words would not be taken for another placeholder.
        QCOMPARE(text, QStringLiteral("The %1 refused the correction stream (%2): %3\nNothing of it was written.")
                           .arg(who, refused, said));
        // The device's error text reached the terminal, masked alike.
        QVERIFY2(err.find(said.toStdString() + "\n") != std::string::npos, err.c_str());
        const auto calls = KortuRequest::getStatisticsSnapshot();
        // An empty call history would let the loop below pass without having looked at a single
        // command.
        QVERIFY(!calls.empty());
        // The old secrets are searched for in all rows, since the older entries are part of what
        // is written whichever key is refused.
        for (const QString &secret : secrets + kOldSecrets) {
            const std::string s = secret.toStdString();
            QVERIFY2(!text.contains(secret), qPrintable(secret + " in the box: " + text));
            QVERIFY2(out.find(s) == std::string::npos, qPrintable(secret + " on standard output"));
            QVERIFY2(err.find(s) == std::string::npos, qPrintable(secret + " on standard error: " + err.c_str()));
            QVERIFY2(!log.mentions(secret), qPrintable(secret + " in the log: " + log.lines().join('|')));
            for (const kortu_statistic &entry : calls)
                QVERIFY2(entry.command.find(s) == std::string::npos,
                         qPrintable(secret + " in the call history: " + entry.command.c_str()));
        }
        // A refusal leaves the current stream, the history and the list of waiting writes as they
        // were before the call.
        QCOMPARE(prop("ntripConfig"), kOld0);
        QCOMPARE(history(), (QStringList{kOld0, kOld1, kOld2}));
        QVERIFY(!f->device.hasPendingWrites());
    }

    // A path that cannot be read one way (or not at all) is refused with the
    // check's words before anything reaches the device.
    void unreadablePathNeverWritten_data()
    {
        QTest::addColumn<QString>("input");
        // A fragment of the check's message. It ties the row to its reason, so a path refused on
        // other grounds does not pass.
        QTest::addColumn<QString>("why");
        QTest::newRow("empty password") << "rover-u1:@caster.example:2101/M1" << "password is empty";
        // With both missing, the missing user is what the message names.
        QTest::newRow("empty user and password") << ":@caster.example:2101/M1" << "names no user";
        // The @ after the mount point would allow a second reading, in which the host begins
        // behind it, so the path is refused instead of being guessed at.
        QTest::newRow("mount point holding @") << "rover-u1:pw-m7@caster.example:2101/M1@x" << "mount point";
        // Bullets are what a password field shows in place of the text. Stored as they are, they
        // would replace the real password on the device; the message names the character.
        QTest::newRow("bullets for the password")
            << QString("rover-u1:\u2022\u2022\u2022\u2022@caster.example:2101/M1") << "\u2022";
    }
    void unreadablePathNeverWritten()
    {
        QFETCH(QString, input);
        QFETCH(QString, why);
        setHistory({kOld0, kOld1, kOld2});
        f->device.setProperty("ntripConfig", 0, kOld0.toStdString());
        auto n = controller();
        QSignalSpy box(n.get(), &Network::settingsWriteRefused);
        // Compared with the count after the call: an equal number shows that the path was turned
        // down without a single request to the module.
        const std::size_t before = f->module.requests().size();
        QVERIFY(!n->setRtcmPaths(Network::KORTU_DEVICE, input, kOld0, kOld1, kOld2));
        QCOMPARE(box.size(), 1);
        const QString text = box.at(0).at(0).toString();
        QVERIFY2(text.startsWith("The correction stream was not written: ") && text.contains(why),
                 qPrintable(text));
        QCOMPARE(f->module.requests().size(), before);
        QCOMPARE(prop("ntripConfig"), kOld0);
    }

    // The live-run start writes the run's stream on its own: a refusal that
    // repeats its user or password comes back masked.
    void runStreamRefusalIsMasked()
    {
        // {value} expands to the whole path, which contains the other two. The expected text still
        // has one mask for it, so the path must be handled as a unit and not as two secrets with
        // the host left between them.
        f->device.refuseWriteSaying("ntripConfig", "password {password} wrong for {user} on {value}");
        auto n = controller();
        roles::DebugLines log;
        fake::StderrCapture errCapture;
        // Unlike setRtcmPaths(), this call hands the reason back as its return value. An empty
        // text means success, as runOutputMasksTheStream() expects.
        const QString reason =
            n->setCorrectionStream(Network::KORTU_DEVICE, "rover-u1:Zq9secret@caster.example:2101/M1");
        const std::string err = errCapture.finish();
        QCOMPARE(reason, QStringLiteral("password **** wrong for **** on ****"));
        QVERIFY2(err.find("password **** wrong for **** on ****") != std::string::npos, err.c_str());
        for (const char *secret : {"rover-u1", "Zq9secret"}) {
            QVERIFY2(err.find(secret) == std::string::npos, err.c_str());
            QVERIFY(!log.mentions(QString::fromLatin1(secret)));
        }
    }

    // The software's output during the run may repeat the stream it was
    // given: its user and password never reach the console, also when the
    // output splits them.
    void runOutputMasksTheStream()
    {
        // The stream is set first, since that call is how this controller comes to know which
        // texts to mask in the output that follows.
        auto n = controller();
        QCOMPARE(n->setCorrectionStream(Network::KORTU_DEVICE, "rover-u1:Zq9secret@caster.example:2101/M1"),
                 QString());
        QSignalSpy console(n.get(), &Network::consoleOutputTUK);
        // The cuts fall inside the secrets: "Zq9" and "secret" arrive separately, as do "rover-"
        // and "u1". Masking piece by piece would find neither, so text that may be the start of a
        // secret has to be held back until more arrives.
        for (const char *piece : {"NTRIP login rover-u1:Zq9", "secret@caster.example:2101/M1 ok\n", "user rover-",
                                  "u1, password Zq9secret\n"})
            n->attachedOutputTUK(QString::fromLatin1(piece));
        QString shown;
        // The pieces shown are joined before comparing, as the test makes no demand on how many
        // signals the text is spread over.
        for (const QList<QVariant> &signal : console)
            shown += signal.at(0).toString();
        // In the first line the full path becomes one mask; in the second, user and password stand
        // apart and get one each. Line ends and all other words come through unchanged.
        QCOMPARE(shown, QStringLiteral("NTRIP login **** ok\nuser ****, password ****\n"));
    }

    void solutionSettings_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("writtenRate"); // empty: refused
        QTest::addColumn<QString>("writtenCode");
        QTest::addColumn<QString>("refusal");     // the debug line of a refusal
        const QString notANumber = QStringLiteral("setTukSolutionSettings(): rate-conversion failed!");
        // An empty customer code is accepted and written as "0".
        QTest::newRow("rate 5, empty customer code") << "5"
                                                     << ""
                                                     << "5"
                                                     << "0" << "";
        QTest::newRow("rate 10, code 42") << "10"
                                          << "42"
                                          << "10"
                                          << "42" << "";
        // The upper end of the accepted range 1..105, which belongs to it; the row with 106 is the
        // first value beyond.
        QTest::newRow("rate 105") << "105"
                                  << "0"
                                  << "105"
                                  << "0" << "";
        QTest::newRow("rate zz") << "zz"
                                 << "42"
                                 << ""
                                 << "" << notANumber;
        QTest::newRow("rate empty") << ""
                                    << "42"
                                    << ""
                                    << "" << notANumber;
        // The rate is read as a decimal number, so a hexadecimal spelling fails the conversion and
        // is not taken as 26.
        QTest::newRow("rate 0x1A") << "0x1A"
                                   << "1"
                                   << ""
                                   << "" << notANumber;
        // Rates the module cannot deliver; 0 or less would stop its output.
        QTest::newRow("rate -5") << "-5"
                                 << "42"
                                 << ""
                                 << "" << "setTukSolutionSettings(): rate -5 is outside 1..105";
        QTest::newRow("rate 0") << "0"
                                << "42"
                                << ""
                                << "" << "setTukSolutionSettings(): rate 0 is outside 1..105";
        QTest::newRow("rate 106") << "106"
                                  << "42"
                                  << ""
                                  << "" << "setTukSolutionSettings(): rate 106 is outside 1..105";
        // Rate and code differ here: a rate that is no number refuses the call, while such a code
        // is written as "0". A code that is a number but negative is refused, as the next row
        // shows.
        QTest::newRow("customer code zz") << "5"
                                          << "zz"
                                          << "5"
                                          << "0" << "";
        QTest::newRow("customer code -3") << "5"
                                          << "-3"
                                          << ""
                                          << "" << "setTukSolutionSettings(): customer code -3 is negative";
    }
    // One body for both outcomes: an empty writtenRate marks the rows where the call must return
    // false and leave the device alone.
    void solutionSettings()
    {
        QFETCH(QString, rate);
        QFETCH(QString, code);
        QFETCH(QString, writtenRate);
        QFETCH(QString, writtenCode);
        QFETCH(QString, refusal);
        // Starting values that no row writes, so an untouched property can be told from a written
        // one.
        f->device.setProperty("Navigation.tuk.rate", 0, "7");
        f->device.setProperty("Navigation.tuk.customerCode", 0, "3", true);
        // Remembered to show that a refused call does not commit; a comparison of the values alone
        // would miss a commit without changes.
        const int flushes = f->device.state().flushes;
        auto n = controller();
        roles::DebugLines log;
        // The four flags after the rate alternate between true and false, so two neighbours
        // swapped on their way to the device show up in the checks below.
        const bool written =
            n->setTukSolutionSettings(Network::KORTU_DEVICE, 2, true, rate, true, false, true, false, code);
        QCOMPARE(written, !writtenRate.isEmpty());
        if (!written) {
            QCOMPARE(prop("Navigation.tuk.rate"), QStringLiteral("7"));
            QCOMPARE(f->device.state().flushes, flushes);
            QCOMPARE(log.lines(), QStringList{refusal});
            // Refused before the module was asked anything.
            QCOMPARE(f->module.requestCount(), size_t(0));
            return;
        }
        QCOMPARE(prop("Navigation.tuk.outputMode"), QStringLiteral("2"));
        QCOMPARE(prop("Navigation.tuk.lowLatency"), QStringLiteral("true"));
        QCOMPARE(prop("Navigation.tuk.rate"), writtenRate);
        QCOMPARE(prop("Navigation.tuk.odo.can"), QStringLiteral("true"));
        QCOMPARE(prop("Navigation.tuk.odo.usb"), QStringLiteral("false"));
        QCOMPARE(prop("Navigation.tuk.upLim"), QStringLiteral("true"));
        QCOMPARE(prop("Navigation.tuk.headVel"), QStringLiteral("false"));
        QCOMPARE(prop("Navigation.tuk.customerCode"), writtenCode);
    }

    // Two reads on one controller leave three texts in each list, and the
    // texts are what the module holds.
    void geometryReadTwice()
    {
        // Gives all 27 axes different values: part p has p, p + 0.125 and p + 0.250, so the lps z
        // axis holds "4.250". A mixed-up part or axis cannot go unnoticed, and steps of an eighth
        // are exact in binary and in three decimals.
        for (int p = 0; p < 9; ++p)
            for (int a = 0; a < 3; ++a)
                f->device.setProperty(axisName(p, a), 0,
                                      QString::number(p + a * 0.125, 'f', 3).toStdString());
        auto n = controller();
        QSignalSpy avail(n.get(), &Network::signalKortuBodyDimsXYZAvail);
        n->getGeometrieSettings(Network::KORTU_DEVICE);
        // The second read must replace the first one's texts. Appending them would give lists of
        // six.
        n->getGeometrieSettings(Network::KORTU_DEVICE);
        QCOMPARE(avail.size(), 2);
        for (int p = 0; p < 9; ++p) {
            const QList<QString> list = n->property(kLists[p]).value<QList<QString>>();
            QCOMPARE(list.size(), 3);
            for (int a = 0; a < 3; ++a)
                QCOMPARE(list.at(a), QString::number(p + a * 0.125, 'f', 3));
        }
    }

    void geometryReadFails()
    {
        // Fails one axis in the middle of the record. The first antenna, whose keys are not
        // affected, is checked below: a failed read takes over no part of the record.
        f->device.failKey("Navigation.tuk.imu.posBody.y");
        auto n = controller();
        QSignalSpy avail(n.get(), &Network::signalKortuBodyDimsXYZAvail);
        roles::DebugLines log;
        n->getGeometrieSettings(Network::KORTU_DEVICE);
        // The page gets its signal on failure as well, once, and then finds "n/a" in the lists.
        QCOMPARE(avail.size(), 1);
        QVERIFY(log.contains(QStringLiteral("Not supported function: getGeometrySettings")));
        // The controller's record stays as it was, empty texts, which are no
        // lengths: unknown.
        QCOMPARE(n->property("KortuGnss1BodyDimXYZ").value<QList<QString>>(), (QList<QString>{"n/a", "n/a", "n/a"}));
    }

    // A module length that is not a whole decimal number is published as
    // "n/a"; handed back as "n/a" it stays out of the write, so the module
    // keeps its text and nothing the user did not type is written.
    void geometryUnreadableValues_data()
    {
        // Several of these would pass a lenient conversion: C's strtod() reads "nan", "0x10" and
        // "1e1", skips the blank and stops before the unit. All of them have to count as
        // unreadable here.
        QTest::addColumn<QString>("text");
        QTest::newRow("word") << "abc";
        QTest::newRow("nan") << "nan";
        QTest::newRow("hex") << "0x10";
        QTest::newRow("exponent") << "1e1";
        QTest::newRow("blank before") << " 1.5";
        QTest::newRow("unit after") << "1.5 m";
        QTest::newRow("empty") << "";
    }
    // Reads a record with two bad axes, hands "n/a" back for just those two and expects the other
    // 25 to be written.
    void geometryUnreadableValues()
    {
        QFETCH(QString, text);
        for (int p = 0; p < 9; ++p)
            for (int a = 0; a < 3; ++a)
                f->device.setProperty(axisName(p, a), 0, "0.250");
        f->device.setProperty(axisName(0, 1), 0, text.toStdString());  // antenna 1, y
        f->device.setProperty(axisName(4, 2), 0, text.toStdString());  // lps, z
        auto n = controller();
        n->getGeometrieSettings(Network::KORTU_DEVICE);
        QCOMPARE(n->property("KortuGnss1BodyDimXYZ").value<QList<QString>>(),
                 (QList<QString>{"0.250", "n/a", "0.250"}));
        QCOMPARE(n->property("KortuLpsBodyDimXYZ").value<QList<QString>>(), (QList<QString>{"0.250", "0.250", "n/a"}));

        QStringList values;
        // Lengths go in as centimetres and are stored as metres, so value i becomes i * 0.1: index
        // 5 is "50" and ends as "0.500" on the z axis of rcv2.
        for (int i = 0; i < 27; ++i)
            values << QString::number(i * 10);
        // Indices 1 and 14 are 0 * 3 + 1 and 4 * 3 + 2, the two axes given the unreadable text
        // above.
        values[1] = "n/a";
        values[14] = "n/a";
        // Drops the requests of the read, which name the same keys, so the loop at the end looks
        // at the write alone.
        f->module.clearRequests();
        QVERIFY(n->setGeometrieSettings(Network::KORTU_DEVICE, values[0], values[1], values[2], values[3],
                                        values[4], values[5], values[6], values[7], values[8], values[9],
                                        values[10], values[11], values[12], values[13], values[14], values[15],
                                        values[16], values[17], values[18], values[19], values[20], values[21],
                                        values[22], values[23], values[24], values[25], values[26]));
        QCOMPARE(prop(axisName(0, 1)), text);
        QCOMPARE(prop(axisName(4, 2)), text);
        for (int i = 0; i < 27; ++i) {
            if (i != 1 && i != 14)
                QCOMPARE(prop(axisName(i / 3, i % 3)), QString::number(i * 0.1, 'f', 3));
        }
        // The stored text would also be unchanged if the old value had been written back. Looking
        // through the requests shows that the two keys were not set at all.
        for (const auto &r : f->module.requests()) {
            QVERIFY(r.option("-set") != axisName(0, 1));
            QVERIFY(r.option("-set") != axisName(4, 2));
        }
    }

    void geometryWrite_data()
    {
        // Input in centimetres against the stored text in metres with three decimals: "12.5" is
        // divided by 100 and becomes "0.125".
        QTest::addColumn<QString>("centimetres");
        QTest::addColumn<QString>("metres");
        QTest::newRow("12.5") << "12.5"
                              << "0.125";
        // An empty field counts as zero and is written, unlike "n/a", which leaves the axis out.
        QTest::newRow("empty") << ""
                               << "0.000";
        QTest::newRow("negative") << "-250"
                                  << "-2.500";
        // 0.06 cm is 0.0006 m, which rounds to "0.001" at three decimals; cutting off the rest
        // would give "0.000".
        QTest::newRow("rounding") << "0.06"
                                  << "0.001";
        // The limit of 10000 cm itself is still accepted, in both directions.
        QTest::newRow("largest lever arm") << "10000"
                                           << "100.000";
        QTest::newRow("largest lever arm, negative") << "-10000.00"
                                                     << "-100.000";
    }
    // Changes the first value alone. The other 26 differ from one another, so an argument that
    // lands on the wrong key is noticed.
    void geometryWrite()
    {
        QFETCH(QString, centimetres);
        QFETCH(QString, metres);
        auto n = controller();
        QStringList values;
        for (int i = 0; i < 27; ++i)
            values << QString::number(i * 10);
        values[0] = centimetres;
        QVERIFY(n->setGeometrieSettings(Network::KORTU_DEVICE, values[0], values[1], values[2], values[3],
                                        values[4], values[5], values[6], values[7], values[8], values[9],
                                        values[10], values[11], values[12], values[13], values[14], values[15],
                                        values[16], values[17], values[18], values[19], values[20], values[21],
                                        values[22], values[23], values[24], values[25], values[26]));
        QCOMPARE(prop(axisName(0, 0)), metres);
        // Argument order: Gnss1..3, Imu, Lps, Cam, Lidar, OdoFront (odoF), OdoRear (odoR).
        for (int i = 1; i < 27; ++i)
            QCOMPARE(prop(axisName(i / 3, i % 3)), QString::number(i * 0.1, 'f', 3));
    }

    // A value that is no finite length within the pages' +-10000 cm refuses
    // the whole write, wherever it stands, before the module is asked.
    void geometryRefused_data()
    {
        QTest::addColumn<QString>("centimetres");
        // Counted from 0. Positions at the start, in the middle and at the end show that a bad
        // last value stops the write before the good ones ahead of it have gone out.
        QTest::addColumn<int>("position");
        QTest::newRow("nan") << "nan" << 0;
        QTest::newRow("inf") << "inf" << 13;
        QTest::newRow("-inf") << "-inf" << 26;
        // Larger than a double can hold (about 1.8e308), so the conversion overflows and yields no
        // finite length.
        QTest::newRow("1e400 overflows") << "1e400" << 26;
        QTest::newRow("beyond the largest lever arm") << "10000.01" << 5;
        QTest::newRow("beyond the largest, negative") << "-10001" << 26;
        QTest::newRow("not a number") << "abc" << 0;
        // A comma is accepted neither as a group separator, which would make it 15, nor as a
        // decimal point.
        QTest::newRow("group separator") << "1,5" << 9;
    }
    // The whole record is turned down for one bad value, and the device must look untouched: no
    // request, no commit, all 27 texts as seeded.
    void geometryRefused()
    {
        QFETCH(QString, centimetres);
        QFETCH(int, position);
        for (int i = 0; i < 27; ++i)
            f->device.setProperty(axisName(i / 3, i % 3), 0, "0.500");
        const int flushes = f->device.state().flushes;
        auto n = controller();
        QStringList values;
        for (int i = 0; i < 27; ++i)
            values << QString::number(i * 10);
        values[position] = centimetres;
        roles::DebugLines log;
        QVERIFY(!n->setGeometrieSettings(Network::KORTU_DEVICE, values[0], values[1], values[2], values[3],
                                         values[4], values[5], values[6], values[7], values[8], values[9],
                                         values[10], values[11], values[12], values[13], values[14], values[15],
                                         values[16], values[17], values[18], values[19], values[20], values[21],
                                         values[22], values[23], values[24], values[25], values[26]));
        // The message counts from 1 while position counts from 0, so the row with position 13
        // reports value 14.
        QCOMPARE(log.lines(), QStringList{QStringLiteral("setGeometrieSettings(): value %1 is no length within "
                                                         "+-10000 cm")
                                              .arg(position + 1)});
        QCOMPARE(f->module.requestCount(), size_t(0));
        QCOMPARE(f->device.state().flushes, flushes);
        for (int i = 0; i < 27; ++i)
            QCOMPARE(prop(axisName(i / 3, i % 3)), QStringLiteral("0.500"));
    }

    void geometryWriteFails()
    {
        // This is the last of the 27 axes in argument order, so an error at the far end of the
        // record still has to make the whole call return false.
        f->device.failKey("Navigation.tuk.odoR.posBody.z");
        auto n = controller();
        roles::DebugLines log;
        const QString v = QStringLiteral("1");
        QVERIFY(!n->setGeometrieSettings(Network::KORTU_DEVICE, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v, v,
                                         v, v, v, v, v, v, v, v, v, v));
        QCOMPARE(log.lines(), QStringList{"Not supported function: setGeometrySettings(m_geometrySettings)"});
    }
};

// Supplies main() and runs the private slots. As the class with Q_OBJECT is defined in this source
// file, its moc output has to be included below, after the class; without it the meta-object code
// is missing at link time.
QTEST_MAIN(tst_NetworkGeometry)
#include "tst_network_geometry.moc"
