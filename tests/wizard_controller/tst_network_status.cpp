// The controller as the pages see it: its QML type and initial state, the
// address table it reads at construction, the version gates, and the status
// results of the version and station jobs.

#include <QDir>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

#include "network.h"
#include "worker.h"

namespace {

// Builds the path of the address table under the first documents folder, which Qt lists as the
// writable one. writeTable, cleanup and addressTable share it, so the file written, read and
// removed is the same one.
QString tablePath()
{
    return QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).first() +
           "/ZelvoWizardAppData/configs/ip_table.conf";
}

// Replaces the table's whole content. A failing QVERIFY marks the test as failed but returns only
// from this helper, so the calling test goes on. The buffered bytes reach the disk when `f` goes
// out of scope, before the caller builds a controller.
void writeTable(const QByteArray &content)
{
    QDir().mkpath(QFileInfo(tablePath()).path());
    QFile f(tablePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

}  // namespace

class tst_NetworkStatus : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests. The import of Network 1.0 in qmlSurface resolves only through
    // the type registration made here.
    void initTestCase()
    {
        Worker::registerMetaTypes();
        qmlRegisterType<Network>("Network", 1, 0, "Network");
    }

    // QtTest calls this after each test function and each data row, so a table written for one row
    // is not read by the next. Removing a file that does not exist does no harm.
    void cleanup() { QFile::remove(tablePath()); }

    // Pages create the controller in QML, read its enumerations as
    // Network.X and bind to its properties from the first frame.
    void qmlSurface()
    {
        // The engine is declared before the component and the created object, so it is destroyed
        // after both of them.
        QQmlEngine engine;
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.15\nimport Network 1.0\n"
                          "Network {\n"
                          "  property int module: Network.KORTU_DEVICE\n"
                          "  property int station: Network.RTCM_STATION_DEVICE\n"
                          "  property int latency: Network.LATENCY\n"
                          "  property bool flags: dataReceived1 && dataReceived2 && dataReceived3\n"
                          "                       && satellitesVisible1 && satellitesVisible2 && satellitesVisible3\n"
                          "  property string consoleText: consoleOutputTUK\n"
                          "  Component.onCompleted: set_KORTU_ip(\"127.0.0.9\")\n"
                          "}\n",
                          QUrl());
        // create() hands ownership to the caller and returns null when the QML does not load; the
        // next check then shows the loader's message.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        auto *network = qobject_cast<Network *>(object.get());
        QVERIFY(network);
        // Pins the numbers behind the enumerators (0, 1 and 17), so renumbering them fails here.
        QCOMPARE(object->property("module").toInt(), 0);
        QCOMPARE(object->property("station").toInt(), 1);
        QCOMPARE(object->property("latency").toInt(), 17);
        // The binding joins six properties with &&, so it is true only if each of them exists and
        // starts as true.
        QCOMPARE(object->property("flags").toBool(), true);
        QCOMPARE(object->property("AustartActiv").toBool(), false);
        QCOMPARE(object->property("percentage_RawExchange").toFloat(), 0.0f);
        QCOMPARE(object->property("KORTU_IP_Port_List").value<QList<QString>>(), QList<QString>());
        // Component.onCompleted has already run inside create(), so the module address is the one
        // set from QML, while the station still has its default.
        QCOMPARE(network->kortuAddress(), QString("127.0.0.9"));
        QCOMPARE(network->rtcmAddress(), QString("192.168.42.1"));
    }

    void addressTable_data()
    {
        QTest::addColumn<QByteArray>("table");  // empty: no table at all
        QTest::addColumn<QString>("kortu");
        QTest::addColumn<QString>("rtcm");
        QTest::newRow("missing") << QByteArray() << "192.168.42.1" << "192.168.42.1";
        QTest::newRow("module with blanks") << QByteArray("IP_KORTU_module      =192.168.42.7\n") << "192.168.42.7"
                                            << "192.168.42.1";
        QTest::newRow("no blank before =") << QByteArray("IP_KORTU_module=192.168.42.7\n") << "192.168.42.1"
                                           << "192.168.42.1";
        QTest::newRow("both, later wins")
            << QByteArray("IP_KORTU_module =10.0.0.1\nIP_rtcm_station\t=10.0.0.2\nIP_KORTU_module =10.0.0.3\n")
            << "10.0.0.3" << "10.0.0.2";
        QTest::newRow("entry that is no address") << QByteArray("IP_rtcm_station =abc.def.ghi.jkl\n")
                                                  << "192.168.42.1" << "192.168.42.1";
        QTest::newRow("comment lines count too")
            << QByteArray("# IP_KORTU_module =127.0.0.5 \n") << "127.0.0.5" << "192.168.42.1";
    }
    void addressTable()
    {
        QFETCH(QByteArray, table);
        QFETCH(QString, kortu);
        QFETCH(QString, rtcm);
        // The data folder exists (the page's FileIO creates it first).
        QDir().mkpath(QFileInfo(tablePath()).path());
        if (!table.isEmpty())
            writeTable(table);
        // The table has to be on disk by now, because the constructor is what reads it.
        Network network;
        QCOMPARE(network.kortuAddress(), kortu);
        QCOMPARE(network.rtcmAddress(), rtcm);
        // A missing table is left behind empty.
        QVERIFY(QFile::exists(tablePath()));
        if (table.isEmpty())
            QCOMPARE(QFileInfo(tablePath()).size(), 0);
    }

    // The setters do not fall back to the default as the table does: "module" and an empty text
    // both leave an empty address.
    void setAddress_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        QTest::newRow("dotted") << "127.0.0.3" << "127.0.0.3";
        QTest::newRow("unparsable") << "module" << "";
        QTest::newRow("empty") << "" << "";
    }
    void setAddress()
    {
        QFETCH(QString, text);
        QFETCH(QString, address);
        Network network;
        network.set_KORTU_ip(text);
        network.set_RTCM_ip(text);
        QCOMPARE(network.kortuAddress(), address);
        QCOMPARE(network.rtcmAddress(), address);
    }

    void versionGates_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("configNew");
        QTest::addColumn<bool>("networkNew");
        QTest::newRow("4.3.0") << "4.3.0" << false << true;
        QTest::newRow("4.3.1") << "4.3.1" << true << true;
        QTest::newRow("4.4.0") << "4.4.0" << true << true;
        QTest::newRow("4.1.3901") << "4.1.3901" << false << false;
        QTest::newRow("4.1.3902") << "4.1.3902" << false << true;
        QTest::newRow("4.2.0") << "4.2.0" << false << true;
        QTest::newRow("5.0.0") << "5.0.0" << true << true;
        QTest::newRow("5.0 (two parts)") << "5.0" << false << false;
        QTest::newRow("ERROR") << "ERROR" << false << false;
        QTest::newRow("4.x.1 (x counts 0)") << "4.x.1" << false << false;
        QTest::newRow("4.3.x") << "4.3.x" << false << true;
        QTest::newRow("empty part kept") << "4..1" << false << false;
        QTest::newRow("four parts") << "5.0.0.1" << false << false;
    }
    void versionGates()
    {
        QFETCH(QString, version);
        QFETCH(bool, configNew);
        QFETCH(bool, networkNew);
        QCOMPARE(Network::configurationInterfaceIsNew(version), configNew);
        QCOMPARE(Network::networkInterfaceIsNew(version), networkNew);
    }

    // The three lowest bits each add one line: 0x1 under-voltage, 0x2 the capped frequency, 0x4
    // throttling. So 0x5 (1 + 4) gives the first and the last. 0xF0 has none of them set and
    // yields no heading either.
    void throttlingText_data()
    {
        QTest::addColumn<unsigned>("flags");
        QTest::addColumn<QString>("text");
        QTest::newRow("0x0") << 0x0u << "";
        QTest::newRow("0x1") << 0x1u << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n";
        QTest::newRow("0x5") << 0x5u << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* Currently Throttled\n";
        QTest::newRow("0x7") << 0x7u
                             << "KORTU-MODULE INSTABLE:\n* Under-Voltage\n* ARM frequency capped\n"
                                "* Currently Throttled\n";
        QTest::newRow("0xF0 (higher bits only)") << 0xF0u << "";
    }
    void throttlingText()
    {
        QFETCH(unsigned, flags);
        QFETCH(QString, text);
        QCOMPARE(Network::throttlingText(flags), text);
    }

    // The version result latches autostart once the module runs a TUK mode,
    // and announces in the order the status line expects.
    void versionResults()
    {
        // The lambdas are called directly during each emit, so `order` holds the real sequence
        // across the three signals without an event loop.
        Network network;
        QStringList order;
        connect(&network, &Network::signalAutostartEnabled, [&](bool on) { order << QString("auto %1").arg(on); });
        connect(&network, &Network::tuk_version_number_changed, [&](QString v) { order << "version " + v; });
        connect(&network, &Network::kortu_tcp_status_changed, [&](QString s) { order << "status " + s; });
        network.emitTUKVersionOutput("1.2.3", "(Nav-Mode: TUK_2D_RTCM)");
        // UNMANAGED is no TUK mode, yet "auto 1" is announced again, because the first result has
        // latched autostart.
        network.emitTUKVersionOutput("1.2.3", "(Nav-Mode: UNMANAGED)");
        network.emitTCPconnectionTUKFailed();
        QCOMPARE(order, QStringList({"auto 1", "version 1.2.3", "status OK (Nav-Mode: TUK_2D_RTCM)", "auto 1",
                                     "version 1.2.3", "status OK (Nav-Mode: UNMANAGED)", "version N/A",
                                     "status N/A"}));
        // The failed connection set version and status to N/A but did not release the latch.
        QCOMPARE(network.property("AustartActiv").toBool(), true);
    }
};

// The class with Q_OBJECT is defined in this .cpp file, so moc's output has to be included below;
// without it the meta-object code would be missing at link time.
QTEST_MAIN(tst_NetworkStatus)
#include "tst_network_status.moc"
