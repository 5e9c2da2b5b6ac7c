// CAN settings through the controller against the fake module: the mask and
// flag-word translation over all messages, switches that keep the module's
// other messages, the bus-speed table and the offset texts.

#include <QSignalSpy>
#include <QTest>

#include "network.h"
#include "roles_support.h"
#include "worker.h"

namespace
{

// Both addresses lie in the loopback range, so the cases need no real module. The fake device is
// started on this one.
const std::string kAddress = "127.0.114.10";
// No device is started on this address here, and the failure cases count on the connection to it
// being refused or lost.
const QString kNowhere = QStringLiteral("127.0.114.249");
// Upper limit only: QSignalSpy::wait() returns as soon as the signal arrives, so a passing run
// does not spend this time.
constexpr int kWaitMs = 10000;

using Msg = Network::zelvo_CANsolution_msg_t;

// One message in both encodings. WEEK_TOW, for example, owns module bits 2 and 3 (0xC). Only bit 3
// decides whether it counts as on, and the pages then see it as bit 1 of their flag word.
struct Row {
    Msg message;
    // Every module bit of the message. Switching writes the whole group, while reading looks at
    // readBit alone, so a half-set group can read as on or off.
    quint64 group;
    int readBit;
    int packetBit;
};
// The module's bit groups, the bit read for each message and its place in
// the pages' flag word (the last three reordered).
const Row kTable[] = {
    {Network::RES_CODE, 0x2ULL, 1, 0},
    {Network::WEEK_TOW, 0xCULL, 3, 1},
    {Network::WEEKINIT_TOWINIT, 0x30ULL, 5, 2},
    {Network::POS_LLH, 0x380ULL, 7, 3},
    {Network::POS_ECEF, 0x1C00ULL, 10, 4},
    {Network::BASELINE_NED, 0xE000ULL, 13, 5},
    {Network::BASELINE_NED_STD, 0x70000ULL, 16, 6},
    {Network::VEL_NED, 0x380000ULL, 19, 7},
    {Network::VEL_NED_STD, 0x1C00000ULL, 22, 8},
    {Network::ACC_BODY, 0xE000000ULL, 25, 9},
    {Network::ACC_BODY_STD, 0x70000000ULL, 28, 10},
    {Network::ATT, 0x380000000ULL, 31, 11},
    {Network::ATT_STD, 0x1C00000000ULL, 34, 12},
    {Network::ACC_RTK, 0x2000000000ULL, 37, 13},
    {Network::TIMING_INFO, 0xF8000000000ULL, 39, 14},
    {Network::LATENCY, 0x400000000000ULL, 46, 15},
    {Network::GNSS_RECEPTION, 0x2000000000000ULL, 49, 16},
    {Network::NUM_SAT, 0x4000000000000ULL, 50, 17},
};
// Bits that belong to no message: 0, 6, 38, 44, 45, 47, 48, 51-63.
constexpr quint64 kUnusedBits = 0xFFF9B04000000041ULL;

// Same text form as the controller's mask writes: a lower-case prefix and sixteen upper-case
// digits, since toUpper() applies to the digits only. 0x8A becomes 0x000000000000008A. The cases
// compare masks as text, so padding and case matter.
QString hex64(quint64 v)
{
    return QStringLiteral("0x") + QString::number(v, 16).rightJustified(16, QLatin1Char('0')).toUpper();
}

} // namespace

// One fake module serves the whole run, and each case builds its own controller against it.
// Results are judged from three sides: the values and requests the fake holds, the controller's
// signals and properties, and its debug lines. Values set on the fake survive into the next case,
// so a case that depends on a value sets it first.
class tst_NetworkCan : public QObject
{
    Q_OBJECT

    std::unique_ptr<roles::Device> f;

    // A fresh controller has not read any configuration yet. Message switches are refused in that
    // state, so cases that switch messages call readSolution() first.
    std::unique_ptr<Network> controller()
    {
        auto n = std::make_unique<Network>();
        n->set_KORTU_ip(QString::fromStdString(kAddress));
        return n;
    }
    QString deviceCan(const char *key) const { return QString::fromStdString(f->device.state().can.at(key)); }
    void setDeviceMask(quint64 mask)
    {
        f->device.modify([&](fake::DeviceState &s) { s.can["solutionMask"] = hex64(mask).toStdString(); });
    }
    // Reads the solution configuration through the job, as the page does.
    void readSolution(Network &n)
    {
        // The rate is the last of the three signals of this read, after packets and offset, so
        // once it arrives the mask and the offset have been published too. The spy must exist
        // before the job starts, and wait() counts only emissions that come while it runs.
        QSignalSpy rate(&n, &Network::get_solutionRate);
        n.getCANSolutionConfiguration();
        QVERIFY(rate.wait(kWaitMs));
    }
    // The fake keeps its state between cases: numbers again for the next.
    void restoreNumbers()
    {
        // Termination and output enable are not touched, because the cases that call this give odd
        // texts only to keys listed here.
        f->device.modify([](fake::DeviceState &s) {
            s.can["busSpeed"] = "500000";
            s.can["operatingMode"] = "0";
            s.can["addressOffset"] = "0x00000100";
            s.can["solutionMask"] = "0x0000000000000005";
            s.can["rateLimit"] = "10";
        });
    }
    // Counts the requests that set the mask, whether or not they change its value. This tells a
    // switch that wrote the same mask again from one that wrote nothing, which the device's value
    // alone cannot show.
    size_t maskWrites() const
    {
        size_t writes = 0;
        for (const auto &r : f->requestsOf("CAN.config.solution"))
            if (r.option("-set") == "solutionMask")
                ++writes;
        return writes;
    }

private slots:
    void initTestCase()
    {
        // Registered before any controller or job exists, since Qt needs to know custom types to
        // pass them through queued signals.
        Worker::registerMetaTypes();
        f = std::make_unique<roles::Device>(kAddress);
        // A failure here makes Qt Test skip all the cases, so none of them runs against a fake
        // that did not start.
        QVERIFY(f->started());
    }
    // The dot resets the pointer and so destroys the device. The arrow in init() below calls the
    // device's own reset() and keeps the object.
    void cleanupTestCase() { f.reset(); }
    // The request counts in the cases, such as zero mask writes, rely on the request list being
    // empty when a case begins.
    void init() { f->reset(); }

    void unusedBitsAreNoMessagesBits()
    {
        // Adds up the groups and checks each against those before it, so no bit belongs to two
        // messages. The two comparisons at the end then show that groups and unused bits do not
        // overlap and together fill all 64 bits. A new row in kTable therefore also needs its bits
        // taken out of kUnusedBits.
        quint64 all = 0;
        for (const Row &r : kTable) {
            QVERIFY((all & r.group) == 0);
            all |= r.group;
        }
        QCOMPARE(all & kUnusedBits, 0ULL);
        QCOMPARE(all | kUnusedBits, ~0ULL);
    }

    void maskToPackets_data()
    {
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<quint64>("packets");
        for (const Row &r : kTable) {
            // The read bit alone has to turn the message on, without the rest of its group.
            QTest::addRow("%d read bit", int(r.message)) << (1ULL << r.readBit) << (1ULL << r.packetBit);
            // The opposite case: all other bits of the group are set and the message still has to
            // read as off. For POS_LLH that is 0x380 without 0x80, so 0x300. A group of one bit
            // leaves an empty mask here.
            QTest::addRow("%d group but read bit", int(r.message))
                << (r.group & ~(1ULL << r.readBit)) << 0ULL;
        }
        // The casts are needed because Qt Test checks the type of each value against its column,
        // and a plain int does not match quint64. The mask is 0x8A: bits 1, 3 and 7 become flag
        // bits 0, 1 and 3, which is 0b1011. Later cases reuse this pair.
        QTest::newRow("RES_CODE, WEEK_TOW, POS_LLH") << quint64(0x2 | 0x8 | 0x80) << quint64(0b1011);
        QTest::newRow("lower bit of WEEK_TOW") << quint64(0x4) << quint64(0);
        // 0x3FFFF is eighteen ones, one for each row of kTable.
        QTest::newRow("every bit") << ~0ULL << quint64(0x3FFFF);
        QTest::newRow("unused bits only") << kUnusedBits << quint64(0);
    }
    void maskToPackets()
    {
        QFETCH(quint64, mask);
        QFETCH(quint64, packets);
        auto n = controller();
        QSignalSpy spy(n.get(), &Network::get_enabledPackets);
        // Called directly, without a job or the device, so the signal is expected before the call
        // returns and no wait is needed.
        n->emitSignal_CANSolutionConfiguration(mask, 0, 0);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(spy.at(0).at(0).toULongLong(), packets);
        QCOMPARE(n->property("enabledPackets").toULongLong(), packets);
    }

    // The job's values reach the properties, in the order of their signals.
    void readThroughJobs()
    {
        // Each value here can be recognised after the read: 0x8A gives the flags 0b1011, and the
        // offset loses its prefix and leading zeros and is published as 100.
        f->device.modify([](fake::DeviceState &s) {
            s.can["solutionMask"] = "0x000000000000008A";
            s.can["addressOffset"] = "0x00000100";
            s.can["rateLimit"] = "65";
            s.can["busSpeed"] = "125000";
            s.can["termination"] = "on";
            s.can["operatingMode"] = "1";
            s.can["outputEnable"] = "on";
        });
        auto n = controller();
        // The lambdas append in the order the signals arrive. The comparison below is against the
        // full list, so a signal sent twice fails it as well as one out of order.
        QStringList order;
        connect(n.get(), &Network::get_enabledPackets, this, [&] { order << "packets"; });
        connect(n.get(), &Network::get_canAddressOffset, this, [&] { order << "offset"; });
        connect(n.get(), &Network::get_solutionRate, this, [&] { order << "rate"; });
        connect(n.get(), &Network::get_busSpeed, this, [&] { order << "speed"; });
        connect(n.get(), &Network::get_terminationEnabled, this, [&] { order << "termination"; });
        connect(n.get(), &Network::get_busMode, this, [&] { order << "mode"; });
        connect(n.get(), &Network::get_outputEnable, this, [&] { order << "output"; });
        readSolution(*n);
        QCOMPARE(n->property("enabledPackets").toULongLong(), quint64(0b1011));
        QCOMPARE(n->property("canAddressOffset").toString(), QStringLiteral("100"));
        QCOMPARE(n->property("solution_rate").toUInt(), 65u);
        // Output enable is the last of the four bus signals, so waiting for it means speed,
        // termination and mode have already arrived.
        QSignalSpy output(n.get(), &Network::get_outputEnable);
        n->getCANBusConfiguration();
        QVERIFY(output.wait(kWaitMs));
        QCOMPARE(order, (QStringList{"packets", "offset", "rate", "speed", "termination", "mode", "output"}));
        QCOMPARE(n->property("busSpeed").toUInt(), 125000u);
        QCOMPARE(n->property("terminationEnabled").toBool(), true);
        QCOMPARE(n->property("busMode").toUInt(), 1u);
        QCOMPARE(n->property("outputEnable").toBool(), true);
    }

    // Each switch writes the mask read from the module with only the
    // message's group changed; the bits of no message stay as they were.
    void switches_data()
    {
        QTest::addColumn<int>("message");
        for (const Row &r : kTable)
            QTest::addRow("%d", int(r.message)) << int(r.message);
    }
    void switches()
    {
        QFETCH(int, message);
        quint64 group = 0;
        for (const Row &r : kTable)
            if (int(r.message) == message)
                group = r.group;
        // Unused bits, one message on, and the switched message half on.
        const quint64 read = kUnusedBits | 0x380ULL | (group & (group - 1));
        // The group part of this mask has its lowest bit cleared by group & (group - 1). WEEK_TOW
        // gives 0xC & 0xB = 0x8, and a group of one bit gives 0. POS_LLH is the message already
        // on, so in its row switching on changes nothing and switching off clears all three bits.
        setDeviceMask(read);
        auto n = controller();
        readSolution(*n);
        roles::DebugLines log;
        n->setCANSolutionConfig_Element(Msg(message));
        // The device is checked right after the call, without a wait: the switch finishes its
        // write before it returns.
        QCOMPARE(deviceCan("solutionMask"), hex64(read | group));
        n->unsetCANSolutionConfig_Element(Msg(message));
        // Switching off clears the whole group, including the bits that were on before the case
        // switched anything.
        QCOMPARE(deviceCan("solutionMask"), hex64((read | group) & ~group));
        QVERIFY(log.contains(QStringLiteral("setCANSolutionConfig_Element() succeeded!")));
        QVERIFY(log.contains(QStringLiteral("unsetCANSolutionConfig_Element() succeeded!")));
    }

    // Successive switches build on each other; a switch that changes nothing
    // still writes the unchanged mask.
    void switchesAccumulate()
    {
        // 0x8A holds RES_CODE, WEEK_TOW and POS_LLH. LATENCY adds bit 46, and taking RES_CODE out
        // removes 0x2 and leaves 0x88 below it.
        setDeviceMask(0x8A);
        auto n = controller();
        readSolution(*n);
        n->setCANSolutionConfig_Element(Network::LATENCY);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x8A | (1ULL << 46)));
        n->unsetCANSolutionConfig_Element(Network::RES_CODE);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x88 | (1ULL << 46)));
        n->unsetCANSolutionConfig_Element(Network::RES_CODE);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x88 | (1ULL << 46)));
        QCOMPARE(maskWrites(), size_t(3));
    }

    // A message switched on the module after the page's read (by another
    // page or client) stays on when the page switches a different one.
    void switchKeepsLaterChanges()
    {
        setDeviceMask(0x8A);
        auto n = controller();
        readSolution(*n);
        // Changed behind the controller's back, after its read: POS_ECEF comes on. A switch built
        // on the mask remembered from that read would write these bits as zero, so the switch has
        // to read the module again first.
        setDeviceMask(0x8A | 0x1C00ULL);
        n->setCANSolutionConfig_Element(Network::LATENCY);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x8A | 0x1C00ULL | (1ULL << 46)));
        n->unsetCANSolutionConfig_Element(Network::RES_CODE);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x88 | 0x1C00ULL | (1ULL << 46)));
    }

    // Before the configuration was read on this controller, a switch would
    // write a mask of only its own group: refused, nothing written.
    void switchRefusedBeforeRead()
    {
        setDeviceMask(0x8A);
        auto n = controller();
        roles::DebugLines log;
        n->setCANSolutionConfig_Element(Network::LATENCY);
        n->unsetCANSolutionConfig_Element(Network::RES_CODE);
        QCOMPARE(maskWrites(), size_t(0));
        QCOMPARE(deviceCan("solutionMask"), hex64(0x8A));
        QVERIFY(log.mentions(QStringLiteral("setCANSolutionConfig_Element()")));
        QVERIFY(log.mentions(QStringLiteral("unsetCANSolutionConfig_Element()")));
        // The refusal is not lasting. One read on the same controller is enough for the next
        // switch to go through.
        readSolution(*n);
        n->setCANSolutionConfig_Element(Network::LATENCY);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x8A | (1ULL << 46)));
    }

    // A failed read inside the switch writes nothing.
    void switchWithFailingRead()
    {
        setDeviceMask(0x8A);
        auto n = controller();
        readSolution(*n);
        // Set only after the first read succeeded, so the controller counts as having read and the
        // failure falls into the switch's own read. The failing key is not the mask, which shows
        // that the switch needs the whole read and not just the mask.
        f->device.failKey("rateLimit");
        roles::DebugLines log;
        n->setCANSolutionConfig_Element(Network::NUM_SAT);
        QCOMPARE(maskWrites(), size_t(0));
        QVERIFY(log.contains(QStringLiteral("setCANSolutionConfig_Element() failed!")));
    }

    // Values the module holds that are no numbers: published as unknown
    // ("n/a"), and left alone by the writes of the other values until the
    // user sets one of their own.
    void oddValuesAreUnknownAndNotWrittenBack()
    {
        f->device.modify([](fake::DeviceState &s) {
            s.can["busSpeed"] = "1e308";
            s.can["operatingMode"] = "nan";
            s.can["addressOffset"] = "nan";
            s.can["solutionMask"] = hex64(0x8A).toStdString();
            s.can["rateLimit"] = "65";
        });
        auto n = controller();
        QSignalSpy output(n.get(), &Network::get_outputEnable);
        n->getCANBusConfiguration();
        QVERIFY(output.wait(kWaitMs));
        QVERIFY(!n->property("busSpeedKnown").toBool());
        QVERIFY(!n->property("busModeKnown").toBool());
        // The number falls back to 0 when the text cannot be used, so busSpeedKnown is what tells
        // an unknown speed from a real 0.
        QCOMPARE(n->property("busSpeed").toUInt(), 0u);
        readSolution(*n);
        QVERIFY(!n->property("canAddressOffsetKnown").toBool());
        QCOMPARE(n->property("canAddressOffset").toString(), QStringLiteral("n/a"));
        QVERIFY(n->property("enabledPacketsKnown").toBool());
        QVERIFY(n->property("solutionRateKnown").toBool());

        // Index 9 and mode -1: the page has no speed and no mode of its own.
        n->setCANBusConfiguration(9, true, true, -1);
        QCOMPARE(deviceCan("termination"), QStringLiteral("on"));
        QCOMPARE(deviceCan("busSpeed"), QStringLiteral("1e308"));
        QCOMPARE(deviceCan("operatingMode"), QStringLiteral("nan"));
        // The offset is still nan here. Neither this switch nor the rate change after it may write
        // the offset back, though both go through the solution settings that contain it.
        n->setCANSolutionConfig_Element(Network::LATENCY);
        QCOMPARE(deviceCan("solutionMask"), hex64(0x8A | (1ULL << 46)));
        n->setCANSolutionRate(false);
        QCOMPARE(deviceCan("rateLimit"), QStringLiteral("5"));
        QCOMPARE(deviceCan("addressOffset"), QStringLiteral("nan"));

        // The user's own values are written.
        n->setCANBusConfiguration(2, true, true, 1);
        QCOMPARE(deviceCan("busSpeed"), QStringLiteral("500000"));
        QCOMPARE(deviceCan("operatingMode"), QStringLiteral("1"));
        QVERIFY(n->setCANAddressOffset(QStringLiteral("1A")));
        QCOMPARE(deviceCan("addressOffset"), QStringLiteral("0x0000001A"));
        restoreNumbers();
    }

    // Each switch writes the whole mask: a mask that is no number is not
    // replaced by one holding a single message.
    void switchesNeedAMaskThatIsANumber()
    {
        // A floating-point parser would take this text as 1000. For a mask it must count as
        // unknown, because a switch built on it, or on 0, would drop the module's other messages.
        f->device.modify([](fake::DeviceState &s) { s.can["solutionMask"] = "1e3"; });
        auto n = controller();
        readSolution(*n);
        QVERIFY(!n->property("enabledPacketsKnown").toBool());
        QCOMPARE(n->property("enabledPackets").toULongLong(), 0ULL);
        n->setCANSolutionConfig_Element(Network::NUM_SAT);
        n->unsetCANSolutionConfig_Element(Network::RES_CODE);
        QCOMPARE(maskWrites(), size_t(0));
        QCOMPARE(deviceCan("solutionMask"), QStringLiteral("1e3"));
        restoreNumbers();
    }

    // Each row gives an index of the page's list and the speed it must write. Index -1, no
    // selection, writes 0 just as index 0 does.
    void busSpeedTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("speed");
        // Index 9 stands for a speed the module reported that the list does
        // not hold: the module keeps its speed ("" = unchanged).
        const char *speeds[] = {"0",      "1000000", "500000", "250000", "125000",
                                "100000", "95000",   "83000",  "50000",  ""};
        // The bound follows the ten entries of speeds and has to change together with them.
        for (int i = 0; i <= 9; ++i)
            QTest::addRow("index %d", i) << i << QString::fromLatin1(speeds[i]);
        QTest::newRow("index -1") << -1 << "0";
    }
    void busSpeedTable()
    {
        QFETCH(int, index);
        QFETCH(QString, speed);
        // The flags alternate with the rows, so each is seen both ways.
        const bool termination = index % 2 == 0;
        // Modulo 2 and modulo 3 together give all four combinations of the flags: index 0 has
        // termination on and output off, 1 the reverse, 2 both on and 3 both off.
        const bool output = index % 3 != 0;
        auto n = controller();
        roles::DebugLines log;
        // Taken before the write, since the fake still holds the speed of an earlier row and index
        // 9 must leave exactly that one in place.
        const QString before = deviceCan("busSpeed");
        n->setCANBusConfiguration(index, termination, output, index + 1);
        QCOMPARE(deviceCan("busSpeed"), speed.isEmpty() ? before : speed);
        QCOMPARE(deviceCan("termination"), termination ? QStringLiteral("on") : QStringLiteral("off"));
        QCOMPARE(deviceCan("outputEnable"), output ? QStringLiteral("on") : QStringLiteral("off"));
        // The mode runs from 0 to 10 over the rows and is passed on unchanged. It never becomes
        // -1, which would mean leaving the module's mode alone.
        QCOMPARE(deviceCan("operatingMode"), QString::number(index + 1));
        QVERIFY(log.contains(QStringLiteral("Set  CAN Bus-Configuration succeeded!")));
    }

    void busWriteFailures()
    {
        auto n = controller();
        roles::DebugLines log;
        f->device.failKey("idTag");
        n->setCANBusConfiguration(2, true, true, 0);
        QVERIFY(log.contains(QStringLiteral("Set  CAN Bus-Configuration failed!")));
        // The failing idTag request is the last one for this command: the controller stops there
        // and sends nothing more.
        QCOMPARE(f->requestsOf("CAN.config.solution").back().option("-get"), std::string("idTag"));

        auto gone = std::make_unique<Network>();
        gone->set_KORTU_ip(kNowhere);
        // Drops the lines of the first half, because the check below compares the complete list:
        // one line for the write and one for the read.
        log.clear();
        gone->setCANBusConfiguration(2, true, true, 0);
        gone->getCANBusConfiguration();
        QCOMPARE(log.lines(),
                 (QStringList{"TCP-connection for CAN failed", "TCP-connection for CAN failed"}));
    }

    // A key refused in the middle of a write: the write stops there, what it
    // wrote before goes back, the page is told the key and the module's
    // words, and the module's values are read again for it.
    void refusalInTheMiddleIsSaid_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QString>("putBack");
        // The last column also fixes the order of the writes. Bus settings go out as speed,
        // termination, mode and output, so a refused mode leaves two keys to put back. Solution
        // settings go out as rate, offset and mask, so a refused offset leaves only the rate.
        QTest::newRow("bus settings") << "bus" << "operatingMode" << "busSpeed, termination";
        QTest::newRow("offset") << "offset" << "addressOffset" << "rateLimit";
        QTest::newRow("message switch") << "switch" << "solutionMask" << "rateLimit, addressOffset";
        QTest::newRow("rate") << "rate" << "addressOffset" << "rateLimit";
    }
    void refusalInTheMiddleIsSaid()
    {
        QFETCH(QString, operation);
        QFETCH(QString, refused);
        QFETCH(QString, putBack);
        f->device.modify([](fake::DeviceState &s) {
            s.can["busSpeed"] = "500000";
            s.can["termination"] = "on";
            s.can["operatingMode"] = "0";
            s.can["outputEnable"] = "off";
            s.can["addressOffset"] = "0x1f";
            s.can["solutionMask"] = "0x8A";
            s.can["rateLimit"] = "5";
        });
        // The whole map is kept as text. In the switch row the offset is written and then put
        // back, and it must return as 0x1f and not in the eight-digit form the controller writes.
        const auto before = f->device.state().can;
        auto n = controller();
        readSolution(*n);
        // Armed after the first read, and the spies follow it, so they see only the refusal and
        // the new read it causes.
        f->device.refuseWrite(refused.toStdString());
        QSignalSpy said(n.get(), &Network::canWriteRefused);
        QSignalSpy busRead(n.get(), &Network::get_terminationEnabled);
        QSignalSpy solutionRead(n.get(), &Network::get_canAddressOffset);
        // Every value passed here differs from the one the module holds, so a write that was not
        // put back shows up in the comparison with the earlier state.
        if (operation == "bus")
            n->setCANBusConfiguration(4, false, true, 1);
        else if (operation == "offset")
            QVERIFY(!n->setCANAddressOffset(QStringLiteral("2A")));
        else if (operation == "switch")
            n->setCANSolutionConfig_Element(Network::VEL_NED);
        else
            n->setCANSolutionRate(true);

        QCOMPARE(said.count(), 1);
        const QString text = said.at(0).at(0).toString();
        QVERIFY2(text.startsWith(QStringLiteral("The module refused %1: %1 is locked by the device").arg(refused)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("(%1) was put back").arg(putBack)), qPrintable(text));
        QCOMPARE(f->device.state().can, before);
        // Nothing after the refused key was sent.
        bool afterRefused = false;
        // After the refused key, only the writes that put values back may follow, and their keys
        // are named in the text. For the bus row a later outputEnable would fail this check. The
        // flag is updated after the check, so the refused request itself is not tested.
        for (const auto &r : f->requestsOf("CAN.config.solution")) {
            if (!r.hasOption("-set"))
                continue;
            if (afterRefused)
                QVERIFY2(text.contains(QString::fromStdString(r.option("-set"))), r.option("-set").c_str());
            afterRefused = afterRefused || r.option("-set") == refused.toStdString();
        }
        // Without this, the loop would also pass if the refused key had never been sent.
        QVERIFY(afterRefused);

        // The page gets the module's values again.
        if (operation == "bus") {
            QVERIFY(busRead.wait(kWaitMs));
            // The write had asked for termination off, so true can only come from the module's own
            // value.
            QCOMPARE(busRead.at(0).at(0).toBool(), true);
            QCOMPARE(n->property("busMode").toUInt(), 0u);
        } else {
            // The offset signal follows the packets signal, so the flag word below is already the
            // newly read one.
            QVERIFY(solutionRead.wait(kWaitMs));
            QCOMPARE(n->property("canAddressOffset").toString(), QStringLiteral("1f"));
            QCOMPARE(n->property("enabledPackets").toULongLong(), quint64(0b1011));
        }
    }

    void offsetTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("written");
        QTest::newRow("1A") << "1A" << true << "0x0000001A";
        // The text is hexadecimal with or without the prefix, and it is written as eight
        // upper-case digits.
        QTest::newRow("0x1A") << "0x1A" << true << "0x0000001A";
        QTest::newRow("lower case") << "ff" << true << "0x000000FF";
        QTest::newRow("zz") << "zz" << false << "";
        QTest::newRow("empty") << "" << false << "";
        // Nine digits need 33 bits. The row with eight times F is the largest offset that fits
        // into 32 bits.
        QTest::newRow("too large") << "1FFFFFFFF" << false << "";
        // Shows that digits alone are not taken as decimal: the result is 0x10, not 0x0000000A.
        QTest::newRow("0x10") << "0x10" << true << "0x00000010";
        QTest::newRow("eight digits") << "FFFFFFFF" << true << "0xFFFFFFFF";
        QTest::newRow("decimal comma") << "1,5" << false << "";
        QTest::newRow("letter first") << "g1" << false << "";
        QTest::newRow("sign") << "+1A" << false << "";
        QTest::newRow("blanks") << " 1A " << false << "";
        QTest::newRow("bare 0x") << "0x" << false << "";
        QTest::newRow("line break") << "1A\n" << false << "";
    }
    void offsetTexts()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(QString, written);
        f->device.modify([](fake::DeviceState &s) { s.can["addressOffset"] = "0x00000100"; });
        // No read comes first. Unlike the message switches, the offset can be set on a controller
        // that has not read the configuration.
        auto n = controller();
        roles::DebugLines log;
        QCOMPARE(n->setCANAddressOffset(text), accepted);
        if (accepted) {
            QCOMPARE(deviceCan("addressOffset"), written);
            QVERIFY(log.contains(QStringLiteral("setCANAddressOffset(): succeeded!")));
        } else {
            // Refused before anything reached the module.
            QCOMPARE(f->requestsOf("CAN.config.solution").size(), size_t(0));
            QCOMPARE(deviceCan("addressOffset"), QStringLiteral("0x00000100"));
            QVERIFY(
                log.contains(QStringLiteral("setCANAddressOffset(): CanAddressOffset-conversion failed!")));
        }
    }

    void offsetUnreachableOrRefused()
    {
        auto gone = std::make_unique<Network>();
        gone->set_KORTU_ip(kNowhere);
        QCOMPARE(gone->setCANAddressOffset(QStringLiteral("1A")), false);
        auto n = controller();
        // The offset write fails although the failing key is the mask, so its result depends on
        // more than the offset key.
        f->device.failKey("solutionMask");
        QCOMPARE(n->setCANAddressOffset(QStringLiteral("1A")), false);
    }

    void solutionRate()
    {
        auto n = controller();
        // The switch knows two rates only: true writes 65 and false writes 5. It works without an
        // earlier read, as the offset does.
        n->setCANSolutionRate(true);
        QCOMPARE(deviceCan("rateLimit"), QStringLiteral("65"));
        n->setCANSolutionRate(false);
        QCOMPARE(deviceCan("rateLimit"), QStringLiteral("5"));
    }
};

// Supplies main() with an application object, whose event loop the signal waits need. The include
// after it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_NetworkCan)
#include "tst_network_can.moc"
