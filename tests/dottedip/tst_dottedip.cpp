// The shared reading of a dotted IPv4 address: what it takes, with and
// without leading zeros, and the looser forms that would name another
// address than the one written.

#include <QTest>

#include <cstdint>
#include <string>

#include "dottedip.h"

// A table-driven Qt test: parse_data() fills the rows, and Qt Test runs parse() once for each of
// them, pairing the two by the _data suffix. A row gives a text and the leading-zeros switch, then
// whether the text should be taken and as which number.
class TestDottedIp : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("leadingZeros");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<quint32>("value");
        // The first octet is the highest byte: 192, 168, 42, 1 are C0, A8, 2A, 01.
        QTest::newRow("address") << "192.168.42.1" << false << true << 0xC0A82A01u;
        QTest::newRow("lowest and highest") << "0.0.0.0" << false << true << 0u;
        QTest::newRow("all 255") << "255.255.255.255" << false << true << 0xFFFFFFFFu;
        QTest::newRow("leading zero refused") << "192.168.001.010" << false << false << 0u;
        // The same text as the row above with the switch on: 010 must read as ten (0A), not as
        // octal eight.
        QTest::newRow("leading zero taken as decimal") << "192.168.001.010" << true << true << 0xC0A8010Au;
        // From here on the switch is on, so a refusal cannot be put down to leading zeros.
        QTest::newRow("octet over 255") << "127.0.0.256" << true << false << 0u;
        QTest::newRow("four digits") << "1000.0.0.1" << true << false << 0u;
        QTest::newRow("three numbers") << "192.168.1" << true << false << 0u;
        QTest::newRow("five numbers") << "127.0.0.1.5" << true << false << 0u;
        // 2130706433 is 0x7F000001, the single-number form of 127.0.0.1.
        QTest::newRow("one number") << "2130706433" << true << false << 0u;
        QTest::newRow("hexadecimal") << "0x7f.0.0.1" << true << false << 0u;
        QTest::newRow("empty number") << "10..0.1" << true << false << 0u;
        QTest::newRow("trailing dot") << "10.0.0.1." << true << false << 0u;
        QTest::newRow("line end after it") << "10.0.0.1\n" << true << false << 0u;
        QTest::newRow("blank before it") << " 10.0.0.1" << true << false << 0u;
        QTest::newRow("sign") << "+10.0.0.1" << true << false << 0u;
        QTest::newRow("IPv6") << "::1" << true << false << 0u;
        QTest::newRow("empty") << "" << true << false << 0u;
    }
    void parse()
    {
        QFETCH(QString, text);
        QFETCH(bool, leadingZeros);
        QFETCH(bool, taken);
        QFETCH(quint32, value);
        // No row expects this value, so a parser that writes before refusing is caught, even if it
        // writes 0.
        std::uint32_t read = 0xDEADBEEFu;
        QCOMPARE(dottedip::parse(text.toStdString(), read, leadingZeros), taken);
        // A text not taken leaves the value alone.
        QCOMPARE(read, taken ? value : 0xDEADBEEFu);
    }
};

QTEST_APPLESS_MAIN(TestDottedIp)
#include "tst_dottedip.moc"
