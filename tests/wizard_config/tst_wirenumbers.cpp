// Device values are numbers only as whole texts: odd replies through every
// reader, and the value left alone when a text is refused.

#include <QtTest>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "wirenumbers.h"

namespace {

// A std::string from a QByteArray, so that a NUL byte stays in the text.
std::string bytes(const QByteArray& text)
{
    return std::string(text.constData(), size_t(text.size()));
}

constexpr std::uint64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
constexpr std::uint64_t kMaxU64 = std::numeric_limits<std::uint64_t>::max();

}  // namespace

Q_DECLARE_METATYPE(std::uint64_t)

class WireNumbersTest : public QObject {
    Q_OBJECT

private slots:
    // One row per text; each reader either takes the whole text as the
    // number given or refuses it and leaves the value as it was (-7 / 77).
    void oddTexts_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("isUnsigned");
        QTest::addColumn<std::uint64_t>("unsignedValue");
        QTest::addColumn<bool>("isInt");
        QTest::addColumn<int>("intValue");
        QTest::addColumn<bool>("isDecimal");
        QTest::addColumn<double>("decimalValue");
        const std::uint64_t u0 = 0;
        QTest::newRow("empty") << QByteArray("") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("blank before") << QByteArray(" 5") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("blank after") << QByteArray("5 ") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("words after") << QByteArray("4 (of 31)") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("hex") << QByteArray("0x46") << true << std::uint64_t(0x46) << false << 0 << false << 0.0;
        QTest::newRow("hex upper X") << QByteArray("0XfF") << true << std::uint64_t(255) << false << 0 << false
                                     << 0.0;
        QTest::newRow("bare 0x") << QByteArray("0x") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("exponent") << QByteArray("1e1") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("leading zero is decimal") << QByteArray("0100") << true << std::uint64_t(100) << true << 100
                                                 << true << 100.0;
        QTest::newRow("bus speed 0500000") << QByteArray("0500000") << true << std::uint64_t(500000) << true
                                           << 500000 << true << 500000.0;
        QTest::newRow("nan") << QByteArray("nan") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("inf") << QByteArray("inf") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("word") << QByteArray("abc") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("unit after") << QByteArray("51.5 degrees") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("line break") << QByteArray("\n") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("line break after") << QByteArray("5\n") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("NUL") << QByteArray("\0", 1) << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("NUL after") << QByteArray("5\0", 2) << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("plus") << QByteArray("+5") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("minus") << QByteArray("-5") << false << u0 << true << -5 << true << -5.0;
        QTest::newRow("two minus") << QByteArray("--5") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("decimal") << QByteArray("51.5") << false << u0 << false << 0 << true << 51.5;
        QTest::newRow("point first") << QByteArray(".5") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("point last") << QByteArray("5.") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("comma") << QByteArray("51,5") << false << u0 << false << 0 << false << 0.0;
        QTest::newRow("digits") << QByteArray("7") << true << std::uint64_t(7) << true << 7 << true << 7.0;
        QTest::newRow("int32 max") << QByteArray("2147483647") << true << std::uint64_t(2147483647) << true
                                   << 2147483647 << true << 2147483647.0;
        QTest::newRow("int32 min") << QByteArray("-2147483648") << false << u0 << true
                                   << std::numeric_limits<int>::min() << true << -2147483648.0;
        QTest::newRow("past int32") << QByteArray("2147483648") << true << std::uint64_t(2147483648u) << false
                                    << 0 << true << 2147483648.0;
        QTest::newRow("u64 max") << QByteArray("0xFFFFFFFFFFFFFFFF") << true << kMaxU64 << false << 0 << false
                                 << 0.0;
        QTest::newRow("past u64") << QByteArray("18446744073709551616") << false << u0 << false << 0 << true
                                  << 18446744073709551616.0;
        QTest::newRow("past double") << QByteArray(400, '9') << false << u0 << false << 0 << false << 0.0;
    }
    void oddTexts()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, isUnsigned);
        QFETCH(std::uint64_t, unsignedValue);
        QFETCH(bool, isInt);
        QFETCH(int, intValue);
        QFETCH(bool, isDecimal);
        QFETCH(double, decimalValue);

        std::uint64_t u = 77;
        QCOMPARE(wirenum::readUnsigned(bytes(text), kMaxU64, u), isUnsigned);
        QCOMPARE(u, isUnsigned ? unsignedValue : std::uint64_t(77));

        std::int32_t i = -7;
        QCOMPARE(wirenum::readInt32(bytes(text), i), isInt);
        QCOMPARE(int(i), isInt ? intValue : -7);

        double d = -7.0;
        QCOMPARE(wirenum::readDecimal(bytes(text), d), isDecimal);
        QCOMPARE(d, isDecimal ? decimalValue : -7.0);
        QVERIFY(std::isfinite(d));
    }

    // The field's width bounds an unsigned value; past it the value is unknown.
    void unsignedWidth()
    {
        std::uint64_t v = 1;
        QVERIFY(wirenum::readUnsigned("0xFFFFFFFF", kMaxU32, v));
        QCOMPARE(v, kMaxU32);
        QVERIFY(!wirenum::readUnsigned("0x100000000", kMaxU32, v));
        QVERIFY(!wirenum::readUnsigned("4294967296", kMaxU32, v));
        QCOMPARE(v, kMaxU32);
    }
};

QTEST_APPLESS_MAIN(WireNumbersTest)
#include "tst_wirenumbers.moc"
