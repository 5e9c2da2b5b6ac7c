// FileIO as the pages use it: a QML type whose writers take JavaScript arrays
// and more arguments than a plain meta-call carries, and whose signals hand
// their values to handlers by parameter name.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QtTest>

#include "fileio_support.h"

using namespace support;

namespace {

// The root object is the FileIO itself, so its functions, handlers and bindings all act on the
// object under test. The handlers read start_executable and sl_IMU_body without declaring them, so
// renaming those signal parameters in C++ breaks this page. exe starts at -1, which neither save
// is expected to give.
const char* const kPage =
    "import QtQuick 2.0\n"
    "import FileIO 1.0\n"
    "FileIO {\n"
    "    id: io\n"
    "    property string liveStamp: \"\"\n"
    "    property string postStamp: \"\"\n"
    "    property var imuArm: []\n"
    "    property int exe: -1\n"
    "    property string shownConsole: io.consoleOutputTUK\n"
    "    onWhich_exe_should_started: exe = start_executable\n"
    "    onGet_lever_IMU_body: imuArm = sl_IMU_body\n"
    "    function saveLive() {\n"
    "        liveStamp = io.save_TUK_configurations_for_KORTU(1, [\"192.168.42.1:4001\"], \"user:pw@caster.example:2101/MP\",\n"
    "            0, [\"SN111\"], [\"u1:p1@h1:2101/A\", \"u2:p=2@h2:2101/B\", \"u3:p3@h3:2101/C\"],\n"
    "            12.5, -100, 0, 100, 0, 0, 0, 100, 0,\n"
    "            3, 4, 0, 9, 0.1, 0.2, 0.3, 0.4, true, true, true, false,\n"
    "            true, false, false, true, true, false, true, \"\", \"55\",\n"
    "            10, -5, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 50, 0, -25, 9, 9, 9)\n"
    "    }\n"
    "    function savePost() {\n"
    "        postStamp = io.save_TUK_configurations_for_PostProc(2,\n"
    "            [\"file:///data/run%201/rover0.ubx\", \"file:///data//run/rover1.ubx\", \"undefined\", \"undefined\",\n"
    "             \"/plain/path/corr.osr\"], [\"h1\", \"h2\", \"h3\"], 0,\n"
    "            12.5, -100, 0, 100, 0, 0, 0, 100, 0,\n"
    "            3, 4, 0, 9, 0.1, 0.2, 0.3, 0.4, true, true, true, false,\n"
    "            false, true, true, true, false, \"\", \"55\",\n"
    "            10, -5, 0, 1, 2, 3, 0, 0, 0, 0, 0, 0, 50, 0, -25, 9, 9, 9)\n"
    "    }\n"
    "}\n";

}  // namespace

class TestFileIOQml : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests; the page's "import FileIO 1.0" resolves only after this
    // registration.
    void initTestCase() { qmlRegisterType<FileIO>("FileIO", 1, 0, "FileIO"); }
    // The expected stamps, plain and then with "_2", hold only if no earlier run has taken the
    // fixed stamp.
    void init() { resetDocuments(); }

    // Both saves write the same option file, so each result is compared before the next save
    // replaces it.
    void writersAndReadersFromQml()
    {
        // Declared first so that it is destroyed last, after the page and the component that
        // depend on it.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData(kPage, QUrl("qrc:/page.qml"));
        QScopedPointer<QObject> page(component.create());
        QVERIFY2(page, qPrintable(component.errorString()));
        auto* io = qobject_cast<FileIO*>(page.data());
        QVERIFY(io);
        // The console property shares its name with its signal; bindings still see the text.
        QVERIFY(io->setProperty("consoleOutputTUK", QString("chunk")));
        // The binding is evaluated again during setProperty, so no event loop turn is needed.
        QCOMPARE(page->property("shownConsole").toString(), QString("chunk"));
        prepare(*io, ModuleProbeResult::Answered);

        // A script error inside savePost would only be logged; postStamp would then stay empty and
        // fail the next comparison.
        QVERIFY(QMetaObject::invokeMethod(page.data(), "savePost"));
        QCOMPARE(page->property("postStamp").toString(), QString(kFixedStamp));
        QCOMPARE(readAll(optionFile()), golden("post_2ant_out0_sol.conf", kFixedStamp));
        QCOMPARE(page->property("exe").toInt(), 5);

        // The post-processing run of this minute has its folder: the live run
        // gets one of its own.
        const QString liveStamp = QString(kFixedStamp) + "_2";
        QVERIFY(QMetaObject::invokeMethod(page.data(), "saveLive"));
        QCOMPARE(page->property("liveStamp").toString(), liveStamp);
        QCOMPARE(readAll(optionFile()), golden("live_1ant_noprobe_out0_sol_raw.conf", liveStamp));
        // exe still held 5 from the first save, so 4 shows that the handler ran again.
        QCOMPARE(page->property("exe").toInt(), 4);

        // Both saves passed 10, -5, 0 as numbers; the handler's copy is compared as texts.
        QVERIFY(QMetaObject::invokeMethod(page.data(), "get_lever_arms"));
        QCOMPARE(page->property("imuArm").toStringList(), (QStringList{"10", "-5", "0"}));
    }
};

// Supplies the application object that QQmlEngine needs.
QTEST_MAIN(TestFileIOQml)
#include "tst_fileio_qml.moc"
