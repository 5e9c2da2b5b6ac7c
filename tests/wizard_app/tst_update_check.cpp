// The update check at start-up with a stand-in maintenance tool: what it
// prints decides whether the question appears, the answer decides whether the
// pages load, and only the tool beside the wizard's executable is ever run.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "appsetup.h"

namespace {

// Filled by collect() and shared by all tests, so it has to be emptied before each data row.
QStringList debugLines;
QtMessageHandler previousHandler = nullptr;

// Keeps debug messages only, so the expected error line counts only if it is logged at that level.
// Everything is passed on to the handler that was installed before, which keeps the normal test
// log working.
void collect(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtDebugMsg)
        debugLines << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

// A maintenance tool that records every call (one line of arguments per call
// in "calls", and the updater's argument count and arguments in "updater"),
// prints `output` to a check and then sleeps `sleepSeconds`.
bool writeTool(const QString& dir, const QByteArray& output, int sleepSeconds)
{
    QFile file(dir + "/maintenancetool");
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The updater record is written under a temporary name and then renamed, so a test that sees
    // "updater" finds it complete. `output` lands between single quotes in the script and so must
    // not contain one; printf '%s' prints it without a newline and leaves percent signs alone.
    QByteArray script = "#!/bin/sh\n"
                        "d=$(dirname \"$0\")\n"
                        "echo \"$*\" >> \"$d/calls\"\n"
                        "if [ \"$1\" = \"--updater\" ]; then\n"
                        "  { echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > \"$d/updater.tmp\"\n"
                        "  mv \"$d/updater.tmp\" \"$d/updater\"\n"
                        "  exit 0\n"
                        "fi\n"
                        "printf '%s' '" +
                        output + "'\n";
    // exec turns the shell itself into sleep, so killing the tool's process ends the sleep as
    // well. As a child, sleep would survive the shell and hold its output pipe open.
    if (sleepSeconds > 0)
        script += "exec sleep " + QByteArray::number(sleepSeconds) + "\n";
    file.write(script);
    // Closed before it is run, because Linux refuses to execute a file that is still open for
    // writing.
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

enum class Answer { None, Apply, Abort, Escape };

// Answers the question box once it is shown, and remembers what it showed.
struct Answerer {
    Answer answer = Answer::None;
    bool shown = false;
    QString text, informative;
    bool applyIsDefault = false;

    // To be called before checkForUpdates(), which returns only after the question has been
    // answered. The test cannot act in the meantime, so a timer looks for an active message box
    // every 20 ms from the event loop that runs while the box is open.
    void arm()
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this, timer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            timer->stop();
            // Deleted later, not at once, because this code runs inside the timer's own signal.
            timer->deleteLater();
            shown = true;
            // The texts and the default button are read before the answer, since the box may be
            // gone once it closes.
            text = box->text();
            informative = box->informativeText();
            applyIsDefault = box->defaultButton() == box->button(QMessageBox::Apply);
            switch (answer) {
            case Answer::Apply:
                box->button(QMessageBox::Apply)->click();
                break;
            case Answer::Abort:
                box->button(QMessageBox::Abort)->click();
                break;
            // A box that appears although None was expected is closed too. The run then goes on,
            // and the comparison of `shown` reports it instead of the test hanging.
            case Answer::Escape:
            case Answer::None:
                QTest::keyClick(box, Qt::Key_Escape);
                break;
            }
        });
        timer->start();
    }
};

}  // namespace

Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(wizardapp::UpdateOutcome)

class TestUpdateCheck : public QObject {
    Q_OBJECT

private slots:
    // The returned handler is kept so that collect() can forward to it.
    void initTestCase() { previousHandler = qInstallMessageHandler(collect); }
    // Runs before every data row; without it an error line from an earlier row would satisfy a
    // later one.
    void init() { debugLines.clear(); }

    // The first four columns set the scene: whether a tool exists, what it prints, how long it
    // then sleeps and how the box is answered. The last three are expectations: whether the
    // question appears, the outcome, and whether the error line is logged.
    void check_data()
    {
        QTest::addColumn<bool>("tool");
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<int>("sleepSeconds");
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<wizardapp::UpdateOutcome>("outcome");
        QTest::addColumn<bool>("errorLine");

        using O = wizardapp::UpdateOutcome;
        QTest::newRow("no output") << true << QByteArray() << 0 << Answer::None << false << O::LoadPages << false;
        // The word occurs here only with a capital U, and no question is expected; a search that
        // ignored case would ask.
        QTest::newRow("Update only") << true << QByteArray("Update check done. Updates: none") << 0 << Answer::None
                                     << false << O::LoadPages << false;
        QTest::newRow("update, Apply") << true << QByteArray("<updates><update name=\"wizard\"/></updates>") << 0
                                       << Answer::Apply << true << O::Updating << false;
        QTest::newRow("update, Abort") << true << QByteArray("<updates><update name=\"wizard\"/></updates>") << 0
                                       << Answer::Abort << true << O::LoadPages << false;
        QTest::newRow("update, Escape") << true << QByteArray("<update/>") << 0 << Answer::Escape << true
                                        << O::LoadPages << false;
        QTest::newRow("hangs, nothing said") << true << QByteArray() << 30 << Answer::None << false << O::LoadPages
                                             << true;
        // A hang does not discard what was printed before it: both the question and the error line
        // are expected.
        QTest::newRow("hangs after saying update") << true << QByteArray("<update/>") << 30 << Answer::Abort << true
                                                   << O::LoadPages << true;
        QTest::newRow("no tool") << false << QByteArray() << 0 << Answer::None << false << O::LoadPages << true;
    }

    void check()
    {
        QFETCH(bool, tool);
        QFETCH(QByteArray, output);
        QFETCH(int, sleepSeconds);
        QFETCH(Answer, answer);
        QFETCH(bool, asked);
        QFETCH(wizardapp::UpdateOutcome, outcome);
        QFETCH(bool, errorLine);

        QTemporaryDir appDir;
        QVERIFY(appDir.isValid());
        if (tool)
            QVERIFY(writeTool(appDir.path(), output, sleepSeconds));

        Answerer answerer;
        answerer.answer = answer;
        answerer.arm();
        {
            // The process lives in its own scope, so its destructor has killed a tool that still
            // sleeps before the checks below read the files.
            QProcess check;
            QCOMPARE(wizardapp::checkForUpdates(check, appDir.path()), outcome);
        }
        QCOMPARE(answerer.shown, asked);
        if (asked) {
            QCOMPARE(answerer.text, QString("The Zelvo-Wizard Software has been modified."));
            QCOMPARE(answerer.informative, QString("Do you want to update to the latest version?"));
            QVERIFY(answerer.applyIsDefault);
        }
        QCOMPARE(debugLines.contains("Error checking for updates"), errorLine);
        // Only the start is compared, because after Apply the updater call may already have added
        // a second line to "calls".
        if (tool)
            QVERIFY(readFile(appDir.path() + "/calls").startsWith("-v --checkupdates\n"));

        if (outcome == wizardapp::UpdateOutcome::Updating) {
            // Started detached with exactly one argument; no window stays.
            QTRY_VERIFY(QFile::exists(appDir.path() + "/updater"));
            QCOMPARE(readFile(appDir.path() + "/updater"), QByteArray("1\n--updater\n"));
            for (QWidget* w : QApplication::topLevelWidgets())
                QVERIFY2(!w->isVisible(), qPrintable(w->metaObject()->className()));
        } else {
            // A detached start gives no signal to wait for, so a wrongly started updater gets 50
            // ms to leave its record before its absence is checked.
            QTest::qWait(50);
            QVERIFY(!QFile::exists(appDir.path() + "/updater"));
        }
    }

    // A tool that only lies on the program search path is never run.
    void toolOnThePathIsIgnored()
    {
        QTemporaryDir appDir, pathDir;
        QVERIFY(appDir.isValid() && pathDir.isValid());
        QVERIFY(writeTool(pathDir.path(), "<update/>", 0));
        const QByteArray oldPath = qgetenv("PATH");
        // Put in front of the old path, so that a lookup by name would find this tool first.
        qputenv("PATH", pathDir.path().toLocal8Bit() + ":" + oldPath);

        Answerer answerer;
        answerer.answer = Answer::Apply;
        answerer.arm();
        QProcess check;
        const auto outcome = wizardapp::checkForUpdates(check, appDir.path());
        // Restored before the comparisons, because a failing one returns from the function at once
        // and would leave the changed path to later tests.
        qputenv("PATH", oldPath);

        QCOMPARE(outcome, wizardapp::UpdateOutcome::LoadPages);
        QVERIFY(!answerer.shown);
        QVERIFY(debugLines.contains("Error checking for updates"));
        // The script adds to "calls" on every start, whatever its arguments, so a missing file
        // shows that it did not run.
        QVERIFY(!QFile::exists(pathDir.path() + "/calls"));
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
