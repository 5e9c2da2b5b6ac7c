// The run pages' consoles stay bounded: an all-day run keeps the last
// 1,000,000 characters and drops the oldest in blocks of 100,000, on the
// live-run page (output as it comes), the post-processing start page (the
// local software's output) and the calibration page (one paragraph a line).
// The consoles show output only: they take no typing, and what they show can
// be selected and copied.
#include <QClipboard>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QtTest>

#include "runpages_support.h"

using namespace runpages;

namespace {

// The run pages and how each adds output to its console.
void addRunPageRows()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("method");
    QTest::newRow("live run") << "SelectionPage8_KORTU_Start_TUK.qml"
                              << "insertAtEnd";
    QTest::newRow("post-processing") << "SelectionPage6_POST_Start_TUK.qml"
                                     << "insertAtEnd";
    QTest::newRow("calibration") << "SelectionPage5_RTCM_Start_Calib.qml"
                                 << "appendParagraph";
}

}  // namespace

class TestPagesRunConsole : public QObject {
    Q_OBJECT

    PageHarness harness;

private slots:
    void initTestCase() { PageHarness::initTypes(); }

    void init()
    {
        PageHarness::resetDataFolder();
        PageHarness::takeAllWarnings();
    }

    void cleanup()
    {
        harness.unload();
        QVERIFY2(PageHarness::verifyNoQmlWarnings(), "QML warnings during the case");
    }

    void consoleIsBounded_data() { addRunPageRows(); }

    void consoleIsBounded()
    {
        QFETCH(QString, page);
        QFETCH(QString, method);
        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        QObject* console = harness.find("console");
        QVERIFY(console);
        // 23 blocks of 50,000 characters (lines of 100, the last without its
        // line feed where the page adds paragraphs itself).
        const bool paragraphs = method == "appendParagraph";
        QString last;
        for (int i = 0; i < 23; ++i) {
            last = consoleLines(500, QChar('a' + i));
            if (paragraphs)
                last.chop(1);
            QVERIFY(QMetaObject::invokeMethod(console, method.toLatin1().constData(), Q_ARG(QVariant, last)));
        }
        const QString text = consoleText(harness);
        QVERIFY(text.size() <= 1000000);
        // The oldest went twice, in whole blocks of 100,000.
        QCOMPARE(text.size(), 23 * 50000 - (paragraphs ? 1 : 0) - 200000);
        QVERIFY(text.endsWith(last));
        QVERIFY(text.startsWith(QString(99, QChar('e')) + "\n"));
    }

    // The console is output only: typing into it (after a click, or with the
    // focus put there) changes nothing, and its text can still be selected
    // and copied.
    void consoleTakesNoTyping_data() { addRunPageRows(); }
    void consoleTakesNoTyping()
    {
        QFETCH(QString, page);
        QFETCH(QString, method);
        QVERIFY2(harness.load(page), qPrintable(harness.lastError()));
        QObject* console = harness.find("console");
        QVERIFY(console);
        QVERIFY(QMetaObject::invokeMethod(console, method.toLatin1().constData(),
                                          Q_ARG(QVariant, QString("epoch 1 fixed\nepoch 2 fixed"))));
        const QString before = consoleText(harness);
        QVERIFY(before.contains("epoch 2 fixed"));

        QWindow* window = harness.window();
        QVERIFY(harness.click("consoleArea"));
        for (char c : QByteArray("typed"))
            QTest::keyClick(window, c);
        QTest::keyClick(window, Qt::Key_Backspace);
        QTest::keyClick(window, Qt::Key_Return);
        QCOMPARE(consoleText(harness), before);
        QVERIFY(harness.typeText("consoleArea", "typed"));
        QCOMPARE(consoleText(harness), before);

        // Selected (all of it, as with the mouse) and copied.
        QGuiApplication::clipboard()->clear();
        QVERIFY(harness.click("consoleArea"));
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(harness.property("consoleArea", "selectedText").toString(), before);
        QTest::keyClick(window, Qt::Key_C, Qt::ControlModifier);
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), before);
    }
};

QTEST_MAIN(TestPagesRunConsole)
#include "tst_pages_run_console.moc"
