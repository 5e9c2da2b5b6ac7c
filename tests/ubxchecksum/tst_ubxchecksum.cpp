// The shared UBX checksum walk: each of its paths (AVX2, SSE2, plain) against
// a plain byte loop, on whole stretches and on the stretch checks of a walk.

#include <QTest>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ubxchecksum.h"

using ubxchecksum::Path;

Q_DECLARE_METATYPE(ubxchecksum::Path)

namespace
{

// The checksum as the frame format defines it, one byte at a time.
std::uint32_t byteLoop(const std::uint8_t *p, std::int64_t n)
{
    std::uint8_t a = 0, b = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        a = std::uint8_t(a + p[i]);
        b = std::uint8_t(b + a);
    }
    return a | std::uint32_t(b) << 8;
}

enum class Fill { Random, AllOnes, Zeros };

std::vector<std::uint8_t> bytes(std::size_t n, Fill fill, unsigned seed)
{
    std::vector<std::uint8_t> v(n, fill == Fill::AllOnes ? 0xFF : 0);
    if (fill == Fill::Random) {
        std::mt19937 random(seed);
        for (std::uint8_t &c : v)
            c = std::uint8_t(random());
    }
    return v;
}

const char *name(Path path)
{
    switch (path) {
    case Path::Auto:
        return "auto";
    case Path::Avx2:
        return "avx2";
    case Path::Sse2:
        return "sse2";
    case Path::Plain:
        return "plain";
    }
    return "?";
}

void skipUnlessAvailable(Path path)
{
    if (!ubxchecksum::available(path))
        QSKIP("this path is not built in or the CPU lacks it");
}

} // namespace

class tst_UbxChecksum : public QObject
{
    Q_OBJECT

private slots:
    // Lengths around the vector widths (16, 32, 64-byte runs) and large
    // enough for the 32-bit sums to wrap, at starts off the 16-byte grid;
    // bytes of 0xFF give the largest products the wide paths must hold.
    void fletcherMatchesByteLoop_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("fill");
        const std::int64_t lengths[] = {0,  1,  2,   7,   15,  16,  17,  31,  32,   33,    63,
                                        64, 65, 127, 128, 129, 191, 192, 193, 1000, 65543, 1 << 20};
        for (Path path : {Path::Auto, Path::Avx2, Path::Sse2, Path::Plain}) {
            for (std::int64_t n : lengths) {
                for (int offset : {0, 3}) {
                    QTest::addRow("%s, %lld bytes at +%d, random", name(path), static_cast<long long>(n),
                                  offset)
                        << path << qint64(n) << offset << int(Fill::Random);
                }
                QTest::addRow("%s, %lld bytes of 0xFF", name(path), static_cast<long long>(n))
                    << path << qint64(n) << 1 << int(Fill::AllOnes);
            }
            QTest::addRow("%s, 4096 zero bytes", name(path)) << path << qint64(4096) << 0 << int(Fill::Zeros);
        }
    }
    void fletcherMatchesByteLoop()
    {
        QFETCH(Path, path);
        QFETCH(qint64, length);
        QFETCH(int, offset);
        QFETCH(int, fill);
        skipUnlessAvailable(path);
        const std::vector<std::uint8_t> buf =
            bytes(std::size_t(length + offset), Fill(fill), unsigned(length));
        const std::uint8_t *p = buf.data() + offset;
        QCOMPARE(ubxchecksum::fletcher(p, length, path), byteLoop(p, length));
    }

    // The sums per run of 64 bytes that the block checks add up, against
    // their definition.
    void runSumsMatchTheirDefinition_data()
    {
        QTest::addColumn<Path>("path");
        QTest::addColumn<qint64>("runs");
        for (Path path : {Path::Auto, Path::Avx2, Path::Sse2, Path::Plain}) {
            for (qint64 runs : {0, 1, 2, 3, 1000})
                QTest::addRow("%s, %lld runs", name(path), runs) << path << runs;
        }
    }
    void runSumsMatchTheirDefinition()
    {
        QFETCH(Path, path);
        QFETCH(qint64, runs);
        skipUnlessAvailable(path);
        const std::vector<std::uint8_t> buf = bytes(std::size_t(64 * runs + 1), Fill::Random, 11);
        const std::uint8_t *p = buf.data() + 1;
        std::uint32_t sum = 0, weighted = 0, running = 0;
        for (qint64 r = 0; r < runs; ++r) {
            for (std::uint32_t i = 0; i < 64; ++i) {
                sum += p[64 * r + i];
                weighted += i * p[64 * r + i];
            }
            running += sum;
        }
        const ubxchecksum::RunSums s = ubxchecksum::runSums(p, runs, path);
        QCOMPARE(s.bytes, sum);
        QCOMPARE(s.weighted, weighted);
        QCOMPARE(s.running, running);
    }

    // Any stretch of a buffer, as a walk asks (begins never go back), gets
    // the checksum the bytes give one by one: while frames are summed on
    // their own and after failed checks have handed over to the block sums.
    void stretchesMatchByteLoop_data()
    {
        QTest::addColumn<Path>("path");
        for (Path path : {Path::Auto, Path::Avx2, Path::Sse2, Path::Plain})
            QTest::newRow(name(path)) << path;
    }
    void stretchesMatchByteLoop()
    {
        QFETCH(Path, path);
        skipUnlessAvailable(path);
        const std::vector<std::uint8_t> buf = bytes(3 << 20, Fill::Random, 7);
        const std::uint8_t *b = buf.data();
        std::mt19937 random(7);
        ubxchecksum::StretchChecksums sums(path);
        std::int64_t begin = 0;
        for (int i = 0; i < 300; ++i) {
            begin += std::int64_t(random() % 5000);
            const std::int64_t end =
                std::min<std::int64_t>(begin + std::int64_t(random() % 70000), buf.size());
            const std::uint32_t ck = byteLoop(b + begin, end - begin);
            const auto a = std::uint8_t(ck), c = std::uint8_t(ck >> 8);
            QVERIFY2(sums.holds(b, begin, end, a, c),
                     qPrintable(QStringLiteral("[%1, %2)").arg(begin).arg(end)));
            QVERIFY(!sums.holds(b, begin, end, a, std::uint8_t(c + 1)));
            QVERIFY(!sums.holds(b, begin, end, std::uint8_t(a + 1), c));
        }
    }
};

QTEST_APPLESS_MAIN(tst_UbxChecksum)
#include "tst_ubxchecksum.moc"
