// The legacy probe's scanner on byte fixtures: messages split across
// arrivals, junk before them, two in one arrival, and a bounded carry.

#include <QTest>

#include "fake_keyword_server.h"
#include "receiverprobe.h"

namespace
{
const QByteArray kSerial = QByteArray::fromHex("0a1b2c3d4e5f60718293a4");

QByteArray serialMessage(const QByteArray &serial)
{
    return QByteArray::fromStdString(fake::ubxSerialMessage(serial.toStdString()));
}
QByteArray monHwMessage(quint16 agc)
{
    return QByteArray::fromStdString(fake::ubxMonHwMessage(agc));
}
QString serialText(const QByteArray &serial)
{
    return QString::fromLatin1(serial.toHex());
}
} // namespace

class tst_ReceiverProbe : public QObject
{
    Q_OBJECT

private slots:
    // The stream of serial message, junk and MON-HW cut at every position:
    // both messages are found whatever the cut.
    void splitAnywhere()
    {
        const QByteArray stream = QByteArray("\x00\x13junk", 6) + serialMessage(kSerial) +
                                  QByteArray("\xB5\x62\x01", 3) + monHwMessage(7499);
        for (int cut = 0; cut <= stream.size(); ++cut) {
            ReceiverProbeScanner scanner;
            scanner.feed(stream.left(cut));
            scanner.feed(stream.mid(cut));
            QVERIFY2(scanner.complete(), qPrintable(QString::number(cut)));
            QCOMPARE(scanner.serialNumber(), serialText(kSerial));
            QCOMPARE(scanner.agc(), quint16(7499));
        }
    }

    // A stream fed one byte at a time.
    void byteByByte()
    {
        const QByteArray stream = monHwMessage(7500) + serialMessage(kSerial);
        ReceiverProbeScanner scanner;
        for (char c : stream) {
            scanner.feed(QByteArray(1, c));
            QVERIFY(scanner.carriedBytes() < ReceiverProbeScanner::kMonHwMessageBytes);
        }
        QVERIFY(scanner.complete());
        QCOMPARE(scanner.agc(), quint16(7500));
    }

    // Long stretches without messages leave only a few bytes behind, and a
    // lone header waits for its message.
    void carryIsBounded()
    {
        ReceiverProbeScanner scanner;
        scanner.feed(QByteArray(4096, '\x42'));
        QVERIFY(scanner.carriedBytes() <= 3);
        scanner.feed(QByteArray("\xB5\x62\x0A\x09", 4) + QByteArray(20, '\x01'));
        QCOMPARE(scanner.carriedBytes(), 24);
        QVERIFY(!scanner.hasAgc());
        scanner.feed(QByteArray(4096, '\x42'));
        QVERIFY(scanner.carriedBytes() < ReceiverProbeScanner::kMonHwMessageBytes);
        QVERIFY(scanner.hasAgc()); // the header's message completed inside the stretch
    }

    // Reset forgets a half-received message of the previous receiver.
    void resetDropsCarry()
    {
        const QByteArray other = QByteArray::fromHex("ffeeddccbbaa9988776655");
        const QByteArray first = serialMessage(kSerial);
        ReceiverProbeScanner scanner;
        scanner.feed(first.left(10));
        scanner.reset();
        // Without the reset, the first receiver's header would take the next
        // receiver's bytes as its serial number.
        scanner.feed(QByteArray(9, '\x07'));
        QVERIFY(!scanner.hasSerialNumber());
        scanner.feed(serialMessage(other));
        QCOMPARE(scanner.serialNumber(), serialText(other));
        QVERIFY(!scanner.mixed());
    }

    // Bytes of two receivers in one relay: the scanner says so, whether the
    // second serial number comes in the same arrival or a later one; the
    // same serial number repeated is one receiver's.
    void twoSerialNumbersAreMixed_data()
    {
        QTest::addColumn<QByteArray>("second");
        QTest::addColumn<bool>("mixed");
        QTest::newRow("another receiver") << QByteArray::fromHex("ffeeddccbbaa9988776655") << true;
        QTest::newRow("the same receiver") << kSerial << false;
    }
    void twoSerialNumbersAreMixed()
    {
        QFETCH(QByteArray, second);
        QFETCH(bool, mixed);
        const QByteArray stream = serialMessage(kSerial) + monHwMessage(100).left(20) + serialMessage(second);
        for (int cut : {0, 30, int(stream.size())}) {
            ReceiverProbeScanner scanner;
            scanner.feed(stream.left(cut));
            scanner.feed(stream.mid(cut));
            QCOMPARE(scanner.mixed(), mixed);
            scanner.reset();
            QVERIFY(!scanner.mixed());
        }
    }
};

QTEST_MAIN(tst_ReceiverProbe)
#include "tst_receiver_probe.moc"
