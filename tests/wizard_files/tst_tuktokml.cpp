// KML export of recorded solution logs: the frames found in a log, the path
// and the markers the document holds for them, progress, failures, and the
// export object that runs the conversion as a job.

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>

#include <atomic>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <tuple>

#include <sched.h>
#include <sys/resource.h>

#include "datafolder.h"
#include "kml_reader.h"
#include "kmlconversion.h"
#include "kmldocument.h"
#include "kmlthreads.h"
#include "solution_stream.h"
#include "tuktokml.h"

Q_DECLARE_METATYPE(KmlProblem)

using solstream::SolutionEpoch;

namespace
{

constexpr int kWaitMs = 60000;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Epoch `index` of a straight track at 20 Hz with the given status word; its
// lists are left empty, so its frame is small.
SolutionEpoch epoch(int index, quint16 status)
{
    SolutionEpoch e = solstream::makeEpoch(solstream::SceneOptions{}, index, 20.0);
    e.status = status;
    e.satellites.clear();
    e.receivers.clear();
    e.baselines.clear();
    e.filters.clear();
    return e;
}

// The epoch's E0 frame with a chosen payload length: the builder's payload
// cut off or padded with zeros (the export reads fixed offsets only).
QByteArray frameWithLength(const SolutionEpoch &e, int payloadLength)
{
    QByteArray payload = solstream::solutionPayload(e);
    payload = payloadLength <= payload.size() ? payload.left(payloadLength)
                                              : payload + QByteArray(payloadLength - payload.size(), '\0');
    return solstream::frame(solstream::kIdSolution, payload);
}

QString coordinates(const SolutionEpoch &e)
{
    return kmltest::coordinates(e.longitude, e.latitude, e.height);
}

QString markerText(const SolutionEpoch &e)
{
    return QString::number(e.epoch.tow, 'f', 2) + ' ' + coordinates(e);
}

// A log of frames, with the path lines and markers expected for chosen ones.
struct Log {
    QByteArray bytes;
    QVector<SolutionEpoch> epochs;

    Log &add(const SolutionEpoch &e, int payloadLength = -1)
    {
        epochs << e;
        bytes += payloadLength < 0 ? solstream::solutionFrame(e) : frameWithLength(e, payloadLength);
        return *this;
    }
    Log &addFrames(int n, quint16 status)
    {
        for (int i = 0; i < n; ++i)
            add(epoch(epochs.size(), status));
        return *this;
    }
    Log &raw(const QByteArray &b)
    {
        bytes += b;
        return *this;
    }
    QStringList path(std::initializer_list<int> picked) const
    {
        QStringList out;
        for (int i : picked)
            out << coordinates(epochs.at(i));
        return out;
    }
    QStringList markers(std::initializer_list<int> picked) const
    {
        QStringList out;
        for (int i : picked)
            out << markerText(epochs.at(i));
        return out;
    }
};

double fromBits(quint64 bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

struct Converted {
    KmlConversionResult result;
    kmltest::Document doc;
};

// Starts the export's worker threads as std::thread does and counts them;
// the start numbered `failAt` (from 1) throws as std::thread does when the
// system has no thread to give. The starter before comes back at the end.
class ThreadCount
{
public:
    explicit ThreadCount(int failAt = 0) : m_failAt(failAt)
    {
        m_before = kmlthreads::setStarter([this](std::function<void()> body) {
            if (++m_tried == m_failAt)
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            ++started;
            return std::thread([this, body = std::move(body)] {
                body();
                ++ended;
            });
        });
    }
    ~ThreadCount() { kmlthreads::setStarter(m_before); }

    std::atomic<int> started{0};
    std::atomic<int> ended{0}; // a joined thread has ended

private:
    int m_failAt;
    std::atomic<int> m_tried{0};
    kmlthreads::Starter m_before;
};

// Runs the calling thread on the first `cpus` CPUs it may use, as `taskset`
// would; the mask before comes back at the end.
class NarrowedAffinity
{
public:
    explicit NarrowedAffinity(int cpus)
    {
        CPU_ZERO(&m_before);
        m_saved = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t narrow;
        CPU_ZERO(&narrow);
        int taken = 0;
        for (int cpu = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
            if (CPU_ISSET(cpu, &m_before)) {
                CPU_SET(cpu, &narrow);
                ++taken;
            }
        }
        m_narrowed = m_saved && taken == cpus && sched_setaffinity(0, sizeof narrow, &narrow) == 0;
    }
    ~NarrowedAffinity()
    {
        if (m_narrowed)
            sched_setaffinity(0, sizeof m_before, &m_before);
    }
    bool narrowed() const { return m_narrowed; }

private:
    cpu_set_t m_before;
    bool m_saved = false;
    bool m_narrowed = false;
};

// A log long enough, with blocks of kStretchedBlockBytes, to be walked in
// stretches on worker threads and to have its frames read again in batches.
constexpr qint64 kStretchedBlockBytes = 1000;
QByteArray stretchedLog()
{
    QByteArray log;
    for (int i = 0; i < 600; ++i) {
        QByteArray payload = solstream::solutionPayload(epoch(i, 0x2)).left(KmlSolutionFields::kPayloadBytes);
        payload += QByteArray(7 * (i % 40), '\0');
        log += solstream::frame(solstream::kIdSolution, payload);
        if (i % 50 == 0)
            log += "\n\xB5\x62\x02\xE0\n";
    }
    return log;
}

// The frames of every pass of a scanner, in order.
QList<QByteArray> framesOf(KmlFrameScanner &scanner, int passes)
{
    QList<QByteArray> frames;
    for (int pass = 0; pass < passes; ++pass) {
        scanner.scan(
            [&](const uchar *payload, int) {
                frames << QByteArray(reinterpret_cast<const char *>(payload),
                                     KmlSolutionFields::kPayloadBytes);
            },
            {});
    }
    return frames;
}

} // namespace

class tst_TUKtoKML : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    QString in() const { return m_dir.filePath("TUK_solution.bin"); }
    QString out() const { return m_dir.filePath("TUKinKML_solution.kml"); }

    Converted convert(const QByteArray &log, double rate,
                      qint64 blockBytes = KmlFrameScanner::kDefaultBlockBytes,
                      const KmlProgressCallbacks &progress = {})
    {
        Converted c;
        QFile::remove(out());
        if (!kmltest::writeFile(in(), log))
            return c;
        c.result = convertSolutionLogToKml(in(), out(), rate, progress, blockBytes);
        c.doc = kmltest::readKml(kmltest::readFile(out()));
        return c;
    }

    QString runFolder(const QString &stamp)
    {
        const QString folder = DataFolder::runFolder(stamp);
        QDir().mkpath(folder);
        return folder;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // As under LANG=C: the document's UTF-8 must not depend on the locale.
        std::setlocale(LC_ALL, "C");
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("ISO-8859-1"));
        QLoggingCategory::setFilterRules(QStringLiteral("zelvo.kml.debug=false"));
    }

    void conversion_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QStringList>("markers");

        QTest::newRow("empty log") << QByteArray() << "5" << QStringList() << QStringList();
        {
            Log l;
            l.addFrames(1, 0x1802);
            QTest::newRow("one frame") << l.bytes << "5" << l.path({0}) << l.markers({0});
        }
        // A length field whose byte is a line feed must not hide its frame.
        for (int length : {0x010A, 0x020A, 0x0A0A}) {
            Log l;
            l.add(epoch(0, 0x2)).add(epoch(1, 0x2), length).add(epoch(2, 0x2));
            QTest::addRow("payload length 0x%04X", length)
                << l.bytes << "5" << l.path({0, 1, 2}) << l.markers({0, 1, 2});
        }
        {
            Log l;
            SolutionEpoch e = epoch(0, 0x2);
            e.height = fromBits(0x40800A0A0A0A0A0AULL);
            e.latitude = fromBits(0x4048100A0AB56202ULL); // also a partial sync pattern
            l.raw("\n\xB5\n\xB5\x62\n").add(e).raw(solstream::messageFrame("\xB5\x62\x02"));
            l.raw(solstream::updateTimeFrame({1.0, 2.0})).raw("\xB5\x62\x02\xE0\n").add(epoch(1, 0x2));
            QTest::newRow("line feeds and junk between frames")
                << l.bytes << "5" << l.path({0, 1}) << l.markers({0, 1});
        }
        {
            Log l;
            l.add(epoch(0, 0x2));
            for (const auto &[lat, lon, h] :
                 {std::tuple{solstream::kNaN, 11.0, 500.0}, std::tuple{48.0, kInf, 500.0},
                  std::tuple{48.0, 11.0, -kInf}, std::tuple{48.0, 11.0, -1e39}}) {
                SolutionEpoch e = epoch(l.epochs.size(), 0x2);
                e.latitude = lat;
                e.longitude = lon;
                e.height = h;
                l.add(e);
            }
            SolutionEpoch high = epoch(l.epochs.size(), 0x2);
            high.height = 1e39; // above the float range is only odd, not invalid
            l.add(high);
            QTest::newRow("NaN, infinite and too low positions")
                << l.bytes << "5" << l.path({0, 5}) << l.markers({0, 5});
        }
        {
            Log l;
            l.addFrames(3, 0x2);
            l.bytes.chop(50);
            QTest::newRow("last frame cut off") << l.bytes << "5" << l.path({0, 1}) << l.markers({0, 1});
            l.bytes.chop(l.bytes.size() - solstream::solutionFrame(l.epochs[0]).size() * 2 - 5);
            QTest::newRow("log ends inside a header")
                << l.bytes << "5" << l.path({0, 1}) << l.markers({0, 1});
        }
        {
            // A header whose length runs past the end of the log: the frame
            // after it is still found.
            Log l;
            l.add(epoch(0, 0x2)).raw(QByteArray::fromHex("b56202e0ffff")).add(epoch(1, 0x2));
            QTest::newRow("length past the end") << l.bytes << "5" << l.path({0, 1}) << l.markers({0, 1});
        }
        {
            // A stray or damaged header hides nothing: a frame counts only
            // when its checksum holds (a stray header once hid 26 of 60 epochs).
            Log l;
            l.add(epoch(0, 0x2)).raw(QByteArray::fromHex("b56202e1ffff"));
            for (int i = 1; i < 60; ++i)
                l.add(epoch(i, 0x2), 2500); // frames of a recording's size
            QStringList path;
            QStringList markers;
            for (int i = 0; i < 60; ++i) {
                path << coordinates(l.epochs.at(i));
                markers << markerText(l.epochs.at(i));
            }
            QTest::newRow("stray header") << l.bytes << "5" << path << markers;
        }
        {
            // Stray headers enough that the checks go over to the block sums
            // (over 1 MB of failed sums): the frames behind them still count.
            Log l;
            l.add(epoch(0, 0x2));
            for (int i = 0; i < 40; ++i)
                l.raw(QByteArray::fromHex("b56202e0ffff"));
            for (int i = 1; i < 60; ++i)
                l.add(epoch(i, 0x2), 2500);
            QStringList path;
            QStringList markers;
            for (int i = 0; i < 60; ++i) {
                path << coordinates(l.epochs.at(i));
                markers << markerText(l.epochs.at(i));
            }
            QTest::newRow("header flood") << l.bytes << "5" << path << markers;
        }
        {
            // A frame cut mid-payload hides nothing behind it.
            const SolutionEpoch e0 = epoch(0, 0x2), e2 = epoch(2, 0x2), e3 = epoch(3, 0x2);
            const QByteArray cut = solstream::solutionFrame(epoch(1, 0x2));
            Log l;
            l.add(e0).raw(cut.left(cut.size() - 20)).add(e2).add(e3);
            QTest::newRow("frame cut mid-payload")
                << l.bytes << "5" << QStringList{coordinates(e0), coordinates(e2), coordinates(e3)}
                << QStringList{markerText(e0), markerText(e2), markerText(e3)};
        }
        {
            Log l;
            QByteArray damaged = solstream::solutionFrame(epoch(1, 0x2));
            damaged[6 + 26] = char(damaged[6 + 26] ^ 0x10); // latitude damaged in transit
            l.add(epoch(0, 0x2)).raw(damaged).add(epoch(2, 0x2));
            QTest::newRow("damaged frame") << l.bytes << "5"
                << QStringList{coordinates(epoch(0, 0x2)), coordinates(epoch(2, 0x2))}
                << QStringList{markerText(epoch(0, 0x2)), markerText(epoch(2, 0x2))};
        }
        {
            // Sync bytes inside a payload are payload, not a frame.
            Log l;
            const SolutionEpoch outer = epoch(0, 0x2), inner = epoch(1, 0x2);
            l.epochs << outer << inner;
            l.raw(solstream::frame(solstream::kIdSolution,
                                   solstream::solutionPayload(outer) + solstream::solutionFrame(inner)));
            l.add(epoch(2, 0x2));
            QTest::newRow("frame inside a payload") << l.bytes << "5" << l.path({0, 2}) << l.markers({0, 2});
        }
        {
            Log l;
            l.add(epoch(0, 0x2)).add(epoch(1, 0x2), 240).add(epoch(2, 0x2));
            QTest::newRow("payload too short for the fields")
                << l.bytes << "5" << l.path({0, 2}) << l.markers({0, 2});
        }
        // Thinning: the selection counters run on from the path pass into the
        // marker pass.
        {
            Log l;
            l.addFrames(25, 0x2);
            QTest::newRow("rate 55: every 11th") << l.bytes << "55" << l.path({10, 21}) << l.markers({7, 18});
        }
        {
            Log l;
            l.addFrames(30, 0x2);
            QTest::newRow("rate 105: every 21st") << l.bytes << "105" << l.path({20}) << l.markers({11});
        }
        {
            Log l;
            l.addFrames(3, 0x2);
            QTest::newRow("rate 5: every frame with bit 1")
                << l.bytes << "5" << l.path({0, 1, 2}) << l.markers({0, 1, 2});
            QTest::newRow("rate not a number")
                << l.bytes << "fast" << l.path({0, 1, 2}) << l.markers({0, 1, 2});
        }
        {
            Log l;
            l.addFrames(3, 0x0801);
            QTest::newRow("rate 105: RTK with bit 0")
                << l.bytes << "105" << l.path({0, 1, 2}) << l.markers({0, 1, 2});
        }
        {
            Log l;
            l.addFrames(5, 0x8);
            QTest::newRow("rate 55: bit 3 every second")
                << l.bytes << "55" << l.path({1, 3}) << l.markers({0, 2, 4});
        }
        {
            Log l;
            l.addFrames(3, 0x1800);
            QTest::newRow("RTK without bit 0 or 1") << l.bytes << "5" << QStringList() << QStringList();
        }
    }
    void conversion()
    {
        QFETCH(QByteArray, log);
        QFETCH(QString, rate);
        QFETCH(QStringList, path);
        QFETCH(QStringList, markers);

        // Small blocks put frames across block boundaries.
        for (qint64 block : {qint64(16), qint64(1000), KmlFrameScanner::kDefaultBlockBytes}) {
            const Converted c = convert(log, QVariant(rate).toDouble(), block);
            if (path.isEmpty()) {
                // No position, no document: an empty one once read as an export.
                QVERIFY(!c.result.ok);
                QCOMPARE(c.result.problem, log.isEmpty() ? KmlProblem::LogEmpty : KmlProblem::NoPosition);
                QVERIFY(!QFileInfo::exists(out()));
                continue;
            }
            QVERIFY2(c.result.ok, qPrintable(c.result.error));
            QVERIFY2(c.doc.problem.isEmpty(), qPrintable(c.doc.problem));
            QCOMPARE(c.doc.parts.size(), 1);
            QCOMPARE(c.doc.parts.first(), path);
            QStringList got;
            for (const kmltest::Marker &m : c.doc.markers)
                got << m.tow + ' ' + m.coordinates;
            QCOMPARE(got, markers);
        }
    }

    void markerFields_data()
    {
        QTest::addColumn<quint16>("status");
        QTest::addColumn<QString>("state");
        QTest::newRow("fixed") << quint16(0x1802) << "RTK-Fixed Solution";
        QTest::newRow("float") << quint16(0x1002) << "RTK-Float Solution";
        QTest::newRow("least squares") << quint16(0x0802) << "Least-Squares Solution";
        QTest::newRow("none") << quint16(0x0602) << "";
    }
    void markerFields()
    {
        QFETCH(quint16, status);
        QFETCH(QString, state);
        SolutionEpoch e = epoch(0, status);
        e.epoch.tow = 345600.126;
        e.latitude = 48.1234567891234;
        e.longitude = 11.5;
        e.height = 520.25;
        e.velocity[0] = 3, e.velocity[1] = -4, e.velocity[2] = 0;
        e.acceleration[0] = 0, e.acceleration[1] = 0, e.acceleration[2] = 0.00001;
        e.euler[0] = 123.456789, e.euler[1] = -1234567.0, e.euler[2] = solstream::kNaN;

        const Converted c = convert(solstream::solutionFrame(e), 5);
        QVERIFY2(c.doc.problem.isEmpty(), qPrintable(c.doc.problem));
        QCOMPARE(c.doc.parts.first(), QStringList{"11.5000000000,48.1234567891,520.25"});
        QCOMPARE(c.doc.markers.size(), 1);
        const kmltest::Marker &m = c.doc.markers.first();
        QCOMPARE(m.tow, QStringLiteral("345600.13"));
        QCOMPARE(m.state, state);
        QCOMPARE(m.height, QStringLiteral("520.25"));
        QCOMPARE(m.speed, QStringLiteral("5"));
        QCOMPARE(m.acceleration, QStringLiteral("1e-05"));
        QCOMPARE(m.heading, QStringLiteral("123.457"));
        QCOMPARE(m.pitch, QStringLiteral("-1.23457e+06"));
        QCOMPARE(m.roll, QStringLiteral("nan"));
        QCOMPARE(m.coordinates, QStringLiteral("11.5000000000,48.1234567891,520.25"));
    }

    // Number texts as QString::number(x, 'f', n) and a default QTextStream print
    // them: exact ties round away from zero, negative zero has no sign.
    void numberTexts_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("fixed2");
        QTest::addColumn<QString>("fixed10");
        QTest::addColumn<QString>("general");
        const double inf = kInf;
        QTest::newRow("tie at 6 digits") << 520.0625 << "520.06" << "520.0625000000" << "520.063";
        QTest::newRow("tie at 2 decimals") << 345600.125 << "345600.13" << "345600.1250000000" << "345600";
        QTest::newRow("negative ties") << -0.125 << "-0.13" << "-0.1250000000" << "-0.125";
        QTest::newRow("tie at 10 decimals") << 1.00048828125 << "1.00" << "1.0004882813" << "1.00049";
        QTest::newRow("tie of an integer") << 1234565.0 << "1234565.00" << "1234565.0000000000" << "1.23457e+06";
        QTest::newRow("tie that carries") << 999999.5 << "999999.50" << "999999.5000000000" << "1e+06";
        QTest::newRow("whole number") << 5.0 << "5.00" << "5.0000000000" << "5";
        QTest::newRow("negative whole number") << -42.0 << "-42.00" << "-42.0000000000" << "-42";
        QTest::newRow("whole number of 6 digits") << 999999.0 << "999999.00" << "999999.0000000000" << "999999";
        QTest::newRow("whole number of 7 digits") << 1000000.0 << "1000000.00" << "1000000.0000000000" << "1e+06";
        QTest::newRow("negative zero") << -0.0 << "0.00" << "0.0000000000" << "0";
        QTest::newRow("zero") << 0.0 << "0.00" << "0.0000000000" << "0";
        QTest::newRow("small negative") << -0.001 << "-0.00" << "-0.0010000000" << "-0.001";
        QTest::newRow("below 1e-4") << 1e-5 << "0.00" << "0.0000100000" << "1e-05";
        QTest::newRow("no tie") << 48.12345678915 << "48.12" << "48.1234567891" << "48.1235";
        QTest::newRow("large") << 1e300 << QString::number(1e300, 'f', 2) << QString::number(1e300, 'f', 10)
                               << "1e+300";
        QTest::newRow("infinity") << inf << "inf" << "inf" << "inf";
        QTest::newRow("minus infinity") << -inf << "-inf" << "-inf" << "-inf";
        QTest::newRow("nan") << std::copysign(solstream::kNaN, -1.0) << "nan" << "nan" << "nan";
    }
    void numberTexts()
    {
        QFETCH(double, value);
        QFETCH(QString, fixed2);
        QFETCH(QString, fixed10);
        QFETCH(QString, general);
        QByteArray f2, f10, g;
        KmlDocumentWriter::appendFixed(f2, value, 2);
        KmlDocumentWriter::appendFixed(f10, value, 10);
        KmlDocumentWriter::appendGeneral(g, value);
        QCOMPARE(QString::fromLatin1(f2), fixed2);
        QCOMPARE(QString::fromLatin1(f10), fixed10);
        QCOMPARE(QString::fromLatin1(g), general);
        // The expectations are Qt's own texts.
        QCOMPARE(QString::number(value, 'f', 2), fixed2);
        QCOMPARE(QString::number(value, 'f', 10), fixed10);
        QCOMPARE(kmltest::general(value), general);
    }

    // Many values, ties and near-ties of every kind among them, give Qt's texts.
    void numberTextsMatchQt()
    {
        std::mt19937_64 random(20261217);
        QVector<double> values;
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        for (int i = 0; i < 3000; ++i) {
            const double magnitude = std::pow(10.0, int(random() % 30) - 12);
            values << unit(random) * magnitude;
        }
        for (int j = 0; j <= 14; ++j) // k / 2^j: ties at j - 1 decimals
            for (int i = 0; i < 150; ++i)
                values << std::ldexp(double(random() % 200000000), -j);
        for (int p = -6; p <= 8; ++p) // 7-digit decimals ending in 5, scaled
            for (int i = 0; i < 150; ++i)
                values << double(1000000 + (random() % 900000) * 10 + 5) * std::pow(10.0, p - 6);
        for (int p = -6; p <= 9; ++p) // powers of ten and values that round up to one
            values << std::pow(10.0, p) << 9.9999996 * std::pow(10.0, p) << 9.99999999999996 * std::pow(10.0, p);
        const int count = values.size();
        for (int i = 0; i < count; ++i) {
            values << -values[i];
            values << std::nextafter(values[i], 0.0) << std::nextafter(values[i], kInf);
        }
        for (double v : values) {
            QByteArray f2, f10, g;
            KmlDocumentWriter::appendFixed(f2, v, 2);
            KmlDocumentWriter::appendFixed(f10, v, 10);
            KmlDocumentWriter::appendGeneral(g, v);
            const QString shown = QString::number(v, 'g', 17);
            QVERIFY2(QString::fromLatin1(f2) == QString::number(v, 'f', 2), qPrintable(shown));
            QVERIFY2(QString::fromLatin1(f10) == QString::number(v, 'f', 10), qPrintable(shown));
            QVERIFY2(QString::fromLatin1(g) == kmltest::general(v), qPrintable(shown));
        }
    }

    // The document carries those texts: a marker of ties and negative zeros.
    void markerNumbersAsQtPrintsThem()
    {
        SolutionEpoch e = epoch(0, 0x1802);
        e.epoch.tow = 345600.125;
        e.latitude = 48.00048828125;
        e.longitude = -0.0;
        e.height = 520.0625;
        e.velocity[0] = -0.0, e.velocity[1] = 0, e.velocity[2] = 0;
        e.acceleration[0] = 0.75, e.acceleration[1] = 0, e.acceleration[2] = 0;
        e.euler[0] = -0.0, e.euler[1] = 2.0000005, e.euler[2] = -12.5;

        const Converted c = convert(solstream::solutionFrame(e), 5);
        QVERIFY2(c.doc.problem.isEmpty(), qPrintable(c.doc.problem));
        const QString point = QStringLiteral("0.0000000000,48.0004882813,520.063");
        QCOMPARE(c.doc.parts.first(), QStringList{point});
        QCOMPARE(c.doc.markers.size(), 1);
        const kmltest::Marker &m = c.doc.markers.first();
        QCOMPARE(m.tow, QStringLiteral("345600.13"));
        QCOMPARE(m.height, QStringLiteral("520.063"));
        QCOMPARE(m.speed, QStringLiteral("0"));
        QCOMPARE(m.acceleration, QStringLiteral("0.75"));
        QCOMPARE(m.heading, QStringLiteral("0"));
        QCOMPARE(m.pitch, QStringLiteral("2"));
        QCOMPARE(m.roll, QStringLiteral("-12.5"));
        QCOMPARE(m.coordinates, point);
    }

    // 40000 usable points: parts of 20000, 20000 and an empty third one.
    // A later pass reads the frames the first one noted and, past as many
    // notes as it may keep, walks the rest of the log: either way it finds
    // the frames the first pass found, in the same order.
    void laterPassesFindTheSameFrames_data()
    {
        QTest::addColumn<QByteArray>("log");
        {
            Log l;
            l.add(epoch(0, 0x2)).raw("\n\xB5\x62\x02\xE0\n").add(epoch(1, 0x2), 0x020A);
            l.raw(QByteArray::fromHex("b56202e1ffff")).add(epoch(2, 0x1802));
            QByteArray damaged = solstream::solutionFrame(epoch(3, 0x2));
            damaged[40] = char(damaged[40] ^ 1);
            l.raw(damaged).raw(solstream::updateTimeFrame({1.0})).add(epoch(4, 0x2), 240);
            for (int i = 5; i < 40; ++i)
                l.add(epoch(i, quint16(i % 3 ? 0x2 : 0x8)), 300 + 40 * i);
            QTest::newRow("frames, junk and stray headers") << l.bytes;
        }
        QTest::newRow("no frame") << QByteArray::fromHex("b56202e0ff00") + "no frame\n";
    }
    void laterPassesFindTheSameFrames()
    {
        QFETCH(QByteArray, log);
        QVERIFY(kmltest::writeFile(in(), log));
        QFile file(in());
        QVERIFY(file.open(QIODevice::ReadOnly));
        for (qint64 record : {qint64(0), qint64(12), qint64(40), KmlFrameScanner::kDefaultRecordBytes}) {
            for (qint64 block : {qint64(16), qint64(1000), KmlFrameScanner::kDefaultBlockBytes}) {
                KmlFrameScanner scanner(file, file.size(), block, record);
                QList<QByteArray> passes[3];
                QList<qint64> lastRead;
                for (auto &frames : passes) {
                    qint64 position = -1;
                    QVERIFY(scanner.scan(
                        [&](const uchar *payload, int length) {
                            QVERIFY(length >= KmlSolutionFields::kPayloadBytes);
                            frames << QByteArray(reinterpret_cast<const char *>(payload),
                                                 KmlSolutionFields::kPayloadBytes);
                        },
                        [&](qint64 at) { position = at; }));
                    lastRead << position;
                }
                QCOMPARE(passes[1], passes[0]);
                QCOMPARE(passes[2], passes[0]);
                QCOMPARE(passes[0].isEmpty(), log.size() < 100);
                QCOMPARE(lastRead, (QList<qint64>{log.size(), log.size(), log.size()}));
            }
        }
    }

    void stretchesFindTheFramesOfOneWalk_data()
    {
        QTest::addColumn<QByteArray>("log");
        {
            Log l;
            for (int i = 0; i < 60; ++i) {
                l.add(epoch(i, 0x2), 241 + 37 * i);
                if (i % 7 == 0)
                    l.raw("\n\xB5\x62\x02\xE0\n");
            }
            l.bytes.chop(30);
            QTest::newRow("frames across stretches, cut at the end") << l.bytes;
        }
        {
            // A stretch that starts inside an outer payload finds the inner
            // frame, which the walk from the start steps over.
            Log l;
            for (int i = 0; i < 20; ++i) {
                const QByteArray inner = solstream::solutionFrame(epoch(100 + i, 0x2));
                QByteArray payload = solstream::solutionPayload(epoch(i, 0x2));
                payload += QByteArray(i * 13, '\x55') + inner + inner;
                l.raw(solstream::frame(solstream::kIdSolution, payload));
            }
            QTest::newRow("frames inside payloads") << l.bytes;
        }
        {
            // A header at the end of a payload whose frame holds and spans
            // the frame after: a stretch that starts before the header takes
            // it and so passes over that next frame, the walk from the start
            // does not.
            Log l;
            for (int i = 0; i < 15; ++i) {
                const QByteArray next = solstream::solutionFrame(epoch(100 + i, 0x2));
                const int length = 2 + next.size();
                const QByteArray header =
                    QByteArray::fromHex("b56202e1") + char(length & 0xff) + char(length >> 8);
                const QByteArray payload =
                    solstream::solutionPayload(epoch(i, 0x2)) + QByteArray(i * 17, '\x55');
                const QByteArray outer = solstream::frame(solstream::kIdSolution, payload + header);
                quint8 a = 0, b = 0;
                for (char c : header.mid(2) + outer.right(2) + next) {
                    a = quint8(a + quint8(c));
                    b = quint8(b + a);
                }
                l.raw(outer).raw(next).raw(QByteArray(1, char(a)) + char(b));
            }
            QTest::newRow("frame spanning the next one") << l.bytes;
        }
        {
            Log l;
            for (int i = 0; i < 30; ++i) {
                l.raw(QByteArray::fromHex("b56202e0ffff"));
                l.add(epoch(i, 0x2), 500);
            }
            QTest::newRow("stray headers with large lengths") << l.bytes;
        }
    }
    void stretchesFindTheFramesOfOneWalk()
    {
        QFETCH(QByteArray, log);
        QVERIFY(kmltest::writeFile(in(), log));
        QFile file(in());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QBuffer buffer(&log);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const auto passes = [&](QIODevice &device, qint64 block) {
            // No notes: the later pass walks the whole log again.
            KmlFrameScanner scanner(device, log.size(), block, 0);
            QList<QByteArray> frames;
            for (int pass = 0; pass < 2; ++pass) {
                qint64 position = -1;
                const bool ok = scanner.scan(
                    [&](const uchar *payload, int length) {
                        QVERIFY(length >= KmlSolutionFields::kPayloadBytes);
                        frames << QByteArray(reinterpret_cast<const char *>(payload),
                                             KmlSolutionFields::kPayloadBytes);
                    },
                    [&](qint64 at) {
                        QVERIFY(at >= position);
                        position = at;
                    });
                if (!ok || position != log.size())
                    frames << QByteArray("pass failed or ended short");
            }
            return frames;
        };
        const QList<QByteArray> oneWalk = passes(buffer, KmlFrameScanner::kDefaultBlockBytes);
        QVERIFY(oneWalk.size() > 20);
        for (qint64 block : {qint64(16), qint64(100), qint64(1000)})
            QCOMPARE(passes(file, block), oneWalk);
    }

    // A callback that throws (no memory for the document) while the log is
    // walked in stretches, or its noted frames read again, on worker threads:
    // the throw leaves the walk on the calling thread after the frames before
    // it, in order, and every worker has ended (it once ended the program:
    // "terminate called without an active exception").
    void callbackThrowsInThreadedWalk_data()
    {
        QTest::addColumn<qint64>("record");
        QTest::addColumn<int>("pass");
        QTest::addColumn<int>("at"); // frame of the pass whose hand-over throws
        const qint64 notes = KmlFrameScanner::kDefaultRecordBytes;
        QTest::newRow("walk in stretches, first frame") << notes << 1 << 0;
        QTest::newRow("walk in stretches, frame 100") << notes << 1 << 100;
        QTest::newRow("walk in stretches, last frame") << notes << 1 << 599;
        QTest::newRow("noted frames read again, frame 100") << notes << 2 << 100;
        QTest::newRow("second walk in stretches, frame 100") << qint64(0) << 2 << 100;
    }
    void callbackThrowsInThreadedWalk()
    {
        QFETCH(qint64, record);
        QFETCH(int, pass);
        QFETCH(int, at);
        if (kmlthreads::workerThreads() == 0)
            QSKIP("the process has no CPU to spare: the walk takes one thread");
        const QByteArray log = stretchedLog();
        QVERIFY(kmltest::writeFile(in(), log));
        QFile file(in());
        QVERIFY(file.open(QIODevice::ReadOnly));
        KmlFrameScanner whole(file, log.size(), kStretchedBlockBytes, record);
        const QList<QByteArray> all = framesOf(whole, 1);
        QCOMPARE(all.size(), 600);

        ThreadCount threads;
        KmlFrameScanner scanner(file, log.size(), kStretchedBlockBytes, record);
        QList<QByteArray> handed;
        QString caught;
        for (int p = 1; p <= pass && caught.isEmpty(); ++p) {
            try {
                scanner.scan(
                    [&](const uchar *payload, int) {
                        if (p != pass)
                            return;
                        if (handed.size() == at)
                            throw std::runtime_error("no memory for the document");
                        handed << QByteArray(reinterpret_cast<const char *>(payload),
                                             KmlSolutionFields::kPayloadBytes);
                    },
                    {});
            } catch (const std::runtime_error &e) {
                caught = QString::fromUtf8(e.what());
            }
        }
        QCOMPARE(caught, QString("no memory for the document"));
        QCOMPARE(handed, all.mid(0, at));
        QVERIFY(threads.started > 0);
        QCOMPARE(threads.ended.load(), threads.started.load());
    }

    // A worker whose work throws: the results before it are handed on in
    // order, then its exception comes out on the calling thread, and every
    // worker has ended.
    void workerThrowReachesTheCaller_data()
    {
        QTest::addColumn<int>("failAt");
        QTest::newRow("first") << 0;
        QTest::newRow("middle") << 17;
        QTest::newRow("last") << 49;
    }
    void workerThrowReachesTheCaller()
    {
        QFETCH(int, failAt);
        ThreadCount threads;
        QList<qint64> consumed;
        QString caught;
        try {
            kmlthreads::inOrder<qint64>(
                50, 3,
                [&](qint64 i, qint64 &r) {
                    if (i == failAt)
                        throw std::runtime_error("read failed");
                    r = i * i;
                },
                [&](qint64, qint64 &r) {
                    consumed << r;
                    return true;
                });
        } catch (const std::runtime_error &e) {
            caught = QString::fromUtf8(e.what());
        }
        QCOMPARE(caught, QString("read failed"));
        QList<qint64> expected;
        for (qint64 i = 0; i < failAt; ++i)
            expected << i * i;
        QCOMPARE(consumed, expected);
        QCOMPARE(threads.started.load(), 3);
        QCOMPARE(threads.ended.load(), 3);
    }

    // A worker thread that cannot be started: the walk fails with the
    // system's error and the threads started before it have ended.
    void threadThatCannotStart_data()
    {
        QTest::addColumn<int>("failAt"); // which start fails, from 1
        QTest::newRow("first thread") << 1;
        QTest::newRow("second thread") << 2;
    }
    void threadThatCannotStart()
    {
        QFETCH(int, failAt);
        if (kmlthreads::workerThreads() < failAt)
            QSKIP("the process has too few CPUs to spare for that many threads");
        const QByteArray log = stretchedLog();
        QVERIFY(kmltest::writeFile(in(), log));
        QFile file(in());
        QVERIFY(file.open(QIODevice::ReadOnly));
        ThreadCount threads(failAt);
        KmlFrameScanner scanner(file, log.size(), kStretchedBlockBytes);
        int handed = 0;
        bool noThread = false;
        try {
            scanner.scan([&](const uchar *, int) { ++handed; }, {});
        } catch (const std::system_error &e) {
            noThread = e.code() == std::errc::resource_unavailable_try_again;
        }
        QVERIFY(noThread);
        QCOMPARE(handed, 0);
        QCOMPARE(threads.started.load(), failAt - 1);
        QCOMPARE(threads.ended.load(), failAt - 1);
    }

    // The export job whose walk throws (here: its second worker thread cannot
    // be started while it reads the noted frames again) ends as a failed job
    // that tells why, and the document already there stays as it was.
    void exportJobFailsWhenTheWalkThrows()
    {
        if (kmlthreads::workerThreads() < 2)
            QSKIP("the process has too few CPUs to spare for worker threads");
        const QString folder = runFolder("20240102_1500");
        QVERIFY(kmltest::writeFile(folder + "/TUK_solution.bin", stretchedLog()));
        QVERIFY(kmltest::writeFile(folder + "/TUKinKML_solution.kml", "earlier document\n"));

        ThreadCount threads(2);
        TUKtoKML kml;
        QSignalSpy failed(&kml, &TUKtoKML::kmlFileFailed);
        QSignalSpy created(&kml, &TUKtoKML::kmlFileCreated);
        kml.read_TUKSolution("20240102_1500", 0, "5");
        QVERIFY(created.wait(kWaitMs));
        const QString why =
            "KML export stopped: " +
            QString::fromLocal8Bit(
                std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)).what());
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), why);
        QVERIFY(!kml.b_kmlSucceeded());
        QCOMPARE(kml.kmlPositionCount(), 0);
        QCOMPARE(kml.kmlResultText(),
                 "Zelvo RTK Position- and Attitude Solution as KML-File couldn't be created! " + why + "\n");
        QCOMPARE(kmltest::readFile(folder + "/TUKinKML_solution.kml"), QByteArray("earlier document\n"));
        QCOMPARE(threads.started.load(), 1);
        QCOMPARE(threads.ended.load(), 1);
    }

    // Worker threads come from the CPUs the process may use (under
    // `taskset -c 0` the machine's core count once gave three workers on
    // one CPU): with none to spare the single walk runs, finding the same
    // frames.
    void threadsFollowTheAffinityMask_data()
    {
        QTest::addColumn<int>("cpus");
        QTest::addColumn<int>("workers");
        QTest::newRow("1 CPU") << 1 << 0;
        QTest::newRow("2 CPUs") << 2 << 0;
        QTest::newRow("3 CPUs") << 3 << 2;
        QTest::newRow("5 CPUs") << 5 << 3;
    }
    void threadsFollowTheAffinityMask()
    {
        QFETCH(int, cpus);
        QFETCH(int, workers);
        const QByteArray log = stretchedLog();
        QVERIFY(kmltest::writeFile(in(), log));
        QFile file(in());
        QVERIFY(file.open(QIODevice::ReadOnly));
        KmlFrameScanner unnarrowed(file, log.size(), kStretchedBlockBytes);
        const QList<QByteArray> expected = framesOf(unnarrowed, 2);
        QCOMPARE(expected.size(), 1200);

        NarrowedAffinity narrowed(cpus);
        if (!narrowed.narrowed())
            QSKIP("the process may not use that many CPUs");
        QCOMPARE(kmlthreads::usableCpus(), cpus);
        QCOMPARE(kmlthreads::workerThreads(), workers);
        ThreadCount threads;
        KmlFrameScanner scanner(file, log.size(), kStretchedBlockBytes);
        QCOMPARE(framesOf(scanner, 2), expected);
        QCOMPARE(threads.started.load() > 0, workers > 0);
    }

    void pathSplit()
    {
        Log l;
        l.addFrames(40000, 0x1801);
        const Converted c = convert(l.bytes, 105);
        QVERIFY2(c.doc.problem.isEmpty(), qPrintable(c.doc.problem));
        QCOMPARE(c.doc.parts.size(), 3);
        QCOMPARE(c.doc.parts[0].size(), 20000);
        QCOMPARE(c.doc.parts[1].size(), 20000);
        QCOMPARE(c.doc.parts[2].size(), 0);
        QCOMPARE(c.doc.parts[0].last(), coordinates(l.epochs[19999]));
        QCOMPARE(c.doc.parts[1].first(), coordinates(l.epochs[20000]));
        QCOMPARE(c.doc.markers.size(), 40000);
        QCOMPARE(c.result.pathParts, 3);
    }

    void progress_data()
    {
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<qint64>("block");
        QTest::addColumn<int>("total");
        Log small;
        small.addFrames(2, 0x2);
        Log large;
        large.addFrames(1000, 0x2);
        const int largeBlocks = int((large.bytes.size() + 255) / 256);
        QTest::newRow("one block") << small.bytes << qint64(1 << 20) << 4;
        QTest::newRow("many blocks") << large.bytes << qint64(256) << 2 * (largeBlocks + 1);
    }
    void progress()
    {
        QFETCH(QByteArray, log);
        QFETCH(qint64, block);
        QFETCH(int, total);

        QList<int> totals, processed;
        KmlProgressCallbacks cb;
        cb.total = [&](int n) {
            QVERIFY(processed.isEmpty());
            totals << n;
        };
        cb.processed = [&](int k) { processed << k; };
        const Converted c = convert(log, 5, block, cb);
        QVERIFY(c.result.ok);
        QCOMPARE(totals, QList<int>{total});
        QVERIFY(!processed.isEmpty());
        QCOMPARE(processed.last(), total);
        QVERIFY2(processed.contains(total / 2), "no report at the end of the first pass");
        int lastPercent = -1;
        for (int k : processed) {
            const int percent = int(qint64(k) * 100 / total);
            QVERIFY2(percent > lastPercent, "more than one report in one percent");
            lastPercent = percent;
        }
    }

    void failures_data()
    {
        QTest::addColumn<bool>("inputIsFolder");
        QTest::addColumn<bool>("inputExists");
        QTest::addColumn<bool>("outputIsFolder");
        QTest::addColumn<QByteArray>("log");
        QTest::addColumn<KmlProblem>("problem");
        const QByteArray frame = solstream::solutionFrame(epoch(0, 0x2));
        QTest::newRow("missing log") << false << false << false << frame << KmlProblem::LogMissing;
        QTest::newRow("log is a folder") << true << true << false << frame << KmlProblem::ReadFailed;
        QTest::newRow("output not writable") << false << true << true << frame << KmlProblem::WriteFailed;
        QTest::newRow("empty log") << false << true << false << QByteArray() << KmlProblem::LogEmpty;
        QTest::newRow("no epoch marked for export")
            << false << true << false << solstream::solutionFrame(epoch(0, 0x1800)) << KmlProblem::NoPosition;
        QByteArray noise(5000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919 + 13) % 251);
        QTest::newRow("random bytes") << false << true << false << noise << KmlProblem::NoPosition;
    }
    void failures()
    {
        QFETCH(bool, inputIsFolder);
        QFETCH(bool, inputExists);
        QFETCH(bool, outputIsFolder);
        QFETCH(QByteArray, log);
        QFETCH(KmlProblem, problem);
        QTemporaryDir dir;
        const QString input = dir.filePath("TUK_solution.bin");
        const QString output = dir.filePath("TUKinKML_solution.kml");
        if (inputIsFolder)
            QVERIFY(QDir().mkpath(input));
        else if (inputExists)
            QVERIFY(kmltest::writeFile(input, log));
        if (outputIsFolder)
            QVERIFY(QDir().mkpath(output));

        const KmlConversionResult r = convertSolutionLogToKml(input, output, 5);
        QVERIFY(!r.ok);
        QCOMPARE(r.problem, problem);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(QFileInfo(output).isFile(), false);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 inputExists && !inputIsFolder ? QStringList{"TUK_solution.bin"} : QStringList{});
    }

    void exportJob()
    {
        const QString folder = runFolder("20240102_1200");
        Log l;
        l.addFrames(25, 0x2);
        QVERIFY(kmltest::writeFile(folder + "/TUK_solution.bin", l.bytes));

        TUKtoKML kml;
        QSignalSpy count(&kml, &TUKtoKML::sendCompleteLineCount);
        QSignalSpy percent(&kml, &TUKtoKML::sendCurrentPercentageKML);
        QSignalSpy failed(&kml, &TUKtoKML::kmlFileFailed);
        QSignalSpy created(&kml, &TUKtoKML::kmlFileCreated);
        kml.read_TUKSolution("20240102_1200", 0, "55");
        QVERIFY(created.wait(kWaitMs));
        QCOMPARE(created.size(), 1);
        QVERIFY(failed.isEmpty());
        QVERIFY(kml.b_kmlSucceeded());
        QCOMPARE(kml.kmlPositionCount(), 2);
        QCOMPARE(kml.kmlResultText(), QString("Zelvo RTK Position- and Attitude Solution as KML-File is created! "
                                              "It holds 2 positions.\n"));
        QCOMPARE(count.size(), 1);
        QCOMPARE(kml.line_count_KML(), 4);
        QVERIFY(!percent.isEmpty());
        QCOMPARE(percent.last().at(0).toFloat(), 1.0f);
        QCOMPARE(kml.current_percentage_KML(), 1.0f);

        const kmltest::Document doc = kmltest::readKml(kmltest::readFile(folder + "/TUKinKML_solution.kml"));
        QVERIFY2(doc.problem.isEmpty(), qPrintable(doc.problem));
        QCOMPARE(doc.parts.first(), l.path({10, 21}));
        QCOMPARE(doc.markers.size(), 2);
    }

    // What the page is told when there is no document to show.
    void exportFailures_data()
    {
        QTest::addColumn<QString>("stamp");
        QTest::addColumn<QByteArray>("log"); // in the run folder; null: none
        QTest::addColumn<QString>("why");
        const QString missing = "The solution log is missing.";
        QTest::newRow("missing log") << "20240102_1300" << QByteArray() << missing;
        QTest::newRow("name leaves output_data") << "../escape" << QByteArray() << missing;
        QTest::newRow("empty name") << "" << QByteArray() << missing;
        QTest::newRow("empty log") << "20240102_1310" << QByteArray("") << "The solution log is empty.";
        QTest::newRow("no epoch marked for export")
            << "20240102_1310" << solstream::solutionFrame(epoch(0, 0x1800))
            << "The solution log holds no position to export.";
    }
    void exportFailures()
    {
        QFETCH(QString, stamp);
        QFETCH(QByteArray, log);
        QFETCH(QString, why);
        QFile::remove(runFolder(stamp) + "/TUK_solution.bin");
        if (!log.isNull())
            QVERIFY(kmltest::writeFile(runFolder(stamp) + "/TUK_solution.bin", log));
        // A log where "../escape" would lead: it must not be converted.
        const QString escape = DataFolder::base() + "/escape";
        QDir().mkpath(escape);
        QVERIFY(kmltest::writeFile(escape + "/TUK_solution.bin", solstream::solutionFrame(epoch(0, 0x2))));

        TUKtoKML kml;
        QSignalSpy failed(&kml, &TUKtoKML::kmlFileFailed);
        QSignalSpy created(&kml, &TUKtoKML::kmlFileCreated);
        kml.read_TUKSolution(stamp, 0, "5");
        QVERIFY(created.wait(kWaitMs));
        QCOMPARE(failed.size(), 1);
        QVERIFY(!failed.first().at(0).toString().isEmpty());
        QVERIFY(!kml.b_kmlSucceeded());
        QCOMPARE(kml.kmlPositionCount(), 0);
        QCOMPARE(kml.kmlResultText(),
                 "Zelvo RTK Position- and Attitude Solution as KML-File couldn't be created! " + why + "\n");
        QVERIFY(!QFileInfo::exists(escape + "/TUKinKML_solution.kml"));
        QVERIFY(!QFileInfo::exists(DataFolder::runFolder("20240102_1300") + "/TUKinKML_solution.kml"));
        QVERIFY(!QFileInfo::exists(DataFolder::runFolder("20240102_1310") + "/TUKinKML_solution.kml"));
    }

    // A log cut short while it is exported (the recorder started anew):
    // whether one thread reads it or several, the export holds the frames
    // that were there, from the first on without a gap, and never fails hard.
    // Cut before the first read, that is exactly the export of the rest; cut
    // between the passes, the markers are those of the rest.
    void logCutDuringExport_data()
    {
        QTest::addColumn<qint64>("block");
        QTest::addColumn<int>("when"); // 0 before reading, 1 in the first pass, 2 between the passes
        for (qint64 block : {qint64(16), qint64(1000), KmlFrameScanner::kDefaultBlockBytes}) {
            QTest::addRow("cut before reading, blocks of %lld", block) << block << 0;
            QTest::addRow("cut in the first pass, blocks of %lld", block) << block << 1;
            QTest::addRow("cut between the passes, blocks of %lld", block) << block << 2;
        }
    }
    void logCutDuringExport()
    {
        QFETCH(qint64, block);
        QFETCH(int, when);
        qint64 cut = 0;
        Log l;
        for (int i = 0; i < 600; ++i) {
            if (i == 300)
                cut = l.bytes.size() + 3; // inside a header
            l.add(epoch(i, 0x2), 241 + 7 * (i % 40));
        }
        const Converted rest = convert(l.bytes.left(int(cut)), 5, block);
        QVERIFY(rest.result.ok);
        const QStringList restPath = rest.doc.parts.value(0);
        QStringList restMarkers;
        for (const kmltest::Marker &m : rest.doc.markers)
            restMarkers << m.tow + ' ' + m.coordinates;

        bool done = false;
        const auto cutLog = [&] {
            if (!done)
                QVERIFY(QFile::resize(in(), cut));
            done = true;
        };
        KmlProgressCallbacks progress;
        int total = 0;
        progress.total = [&](int n) {
            total = n;
            if (when == 0)
                cutLog();
        };
        progress.processed = [&](int k) {
            if ((when == 1 && k >= total / 4) || (when == 2 && k == total / 2))
                cutLog();
        };
        const Converted c = convert(l.bytes, 5, block, progress);
        QVERIFY(done);
        QVERIFY2(c.result.ok, qPrintable(c.result.error));
        QVERIFY2(c.doc.problem.isEmpty(), qPrintable(c.doc.problem));
        const QStringList path = c.doc.parts.value(0);
        QStringList markers;
        for (const kmltest::Marker &m : c.doc.markers)
            markers << m.tow + ' ' + m.coordinates;
        QStringList first;
        for (int i = 0; i < path.size() && i < l.epochs.size(); ++i)
            first << coordinates(l.epochs.at(i));
        QCOMPARE(path, first);
        QVERIFY(path.size() >= restPath.size());
        if (when == 0)
            QCOMPARE(path, restPath);
        if (when != 1)
            QCOMPARE(markers, restMarkers);
        if (when == 2)
            QCOMPARE(path.size(), l.epochs.size());
    }

    // The log cut inside a stretch after the worker threads had read it and
    // the stretches after it: the stretch is walked again here (the walk of
    // the whole log stands inside a frame its own walk took), now over the
    // cut log. The frame across the cut is gone, so the walk ends there; the
    // later stretches, read before the cut, must not hand on their frames
    // behind that gap. The device is the seam: the threads read the file
    // through its handle, the walk here reads through the device, which
    // cuts the file once every worker thread has ended.
    void logCutInsideAStretchAlreadyRead()
    {
        if (kmlthreads::workerThreads() < 2)
            QSKIP("the process has too few CPUs to spare for worker threads");
        constexpr qint64 kBlock = 100; // stretches of 800 bytes
        const qint64 stretch = kBlock * KmlFrameScanner::kStretchBlocks;
        const auto padTo = [](Log &l, qint64 at) {
            QVERIFY(l.bytes.size() <= at);
            l.raw(QByteArray(int(at - l.bytes.size()), '\0'));
        };
        Log l;
        l.add(epoch(0, 0x2), 241).add(epoch(1, 0x2), 241);
        padTo(l, stretch - 100);
        // A frame across the first stretch's stop whose payload ends in a
        // header that holds and spans the frame after it: the second
        // stretch's walk, which starts inside that payload, takes it.
        const QByteArray next = frameWithLength(epoch(3, 0x2), 241);
        const int spanned = 2 + next.size();
        const QByteArray header = QByteArray::fromHex("b56202e1") + char(spanned & 0xff) + char(spanned >> 8);
        QByteArray payload = solstream::solutionPayload(epoch(2, 0x2)).left(KmlSolutionFields::kPayloadBytes);
        payload += QByteArray(200, '\x55') + header;
        const QByteArray outer = solstream::frame(solstream::kIdSolution, payload);
        quint8 a = 0, b = 0;
        for (char c : header.mid(2) + outer.right(2) + next) {
            a = quint8(a + quint8(c));
            b = quint8(b + a);
        }
        l.raw(outer).raw(next).raw(QByteArray(1, char(a)) + char(b));
        // The frame across the second stretch's stop, cut in its payload.
        padTo(l, 2 * stretch - 100);
        const qint64 crossing = l.bytes.size();
        l.add(epoch(4, 0x2), 241);
        const qint64 cut = crossing + 150;
        QVERIFY(cut > 2 * stretch && cut < l.bytes.size());
        for (int i = 5; i < 10; ++i)
            l.add(epoch(i, 0x2), 241);
        const QByteArray log = l.bytes;
        QVERIFY(log.size() > 3 * stretch && log.size() <= 4 * stretch); // four stretches

        // What one walk finds in the whole log, and in the log as cut.
        const auto walkOf = [](QByteArray bytes) {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            KmlFrameScanner scanner(buffer, bytes.size());
            return framesOf(scanner, 1);
        };
        QCOMPARE(walkOf(log).size(), 10);
        const QList<QByteArray> beforeCut = walkOf(log.left(int(cut)));
        QCOMPARE(beforeCut.size(), 4);

        // Cuts the file on its first read here, once every worker thread has
        // ended (so every stretch was read whole), then reads on.
        class CuttingFile : public QFile
        {
        public:
            CuttingFile(const QString &path, qint64 cutAt, const ThreadCount &threads)
                : QFile(path), m_cutAt(cutAt), m_threads(threads)
            {
            }
            bool cutDone = false;
            bool workersEnded = false;

        protected:
            qint64 readData(char *data, qint64 maxSize) override
            {
                if (!cutDone) {
                    cutDone = true;
                    for (int waited = 0; waited < 30000 && !workersEnded; ++waited) {
                        workersEnded = m_threads.started > 0 && m_threads.ended == m_threads.started;
                        if (!workersEnded)
                            std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                    resize(fileName(), m_cutAt);
                }
                return QFile::readData(data, maxSize);
            }

        private:
            qint64 m_cutAt;
            const ThreadCount &m_threads;
        };

        QVERIFY(kmltest::writeFile(in(), log));
        ThreadCount threads;
        CuttingFile file(in(), cut, threads);
        QVERIFY(file.open(QIODevice::ReadOnly));
        KmlFrameScanner scanner(file, log.size(), kBlock);
        QList<QByteArray> frames;
        QVERIFY(scanner.scan(
            [&](const uchar *p, int) {
                frames << QByteArray(reinterpret_cast<const char *>(p), KmlSolutionFields::kPayloadBytes);
            },
            {}));
        QVERIFY(file.cutDone);
        QVERIFY(file.workersEnded);
        QCOMPARE(QFileInfo(in()).size(), cut);
        QCOMPARE(frames, beforeCut);
    }

    // A disk that runs full on the document's last bytes: no cut document
    // may take the place of the output (the save file's commit once put one
    // there and reported success). A small document goes out through the
    // file's own buffer, where the failure used to go unseen.
    void fullDiskLeavesNoCutDocument()
    {
        Log l;
        l.addFrames(5, 0x2);
        const Converted whole = convert(l.bytes, 5);
        QVERIFY(whole.result.ok);
        const qint64 size = QFileInfo(out()).size();
        QVERIFY(size > 100);
        QVERIFY(QFile::remove(out()));

        std::signal(SIGXFSZ, SIG_IGN);
        rlimit before {};
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit almost = before;
        almost.rlim_cur = rlim_t(size - 10);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &almost) == 0);
        const KmlConversionResult r = convertSolutionLogToKml(in(), out(), 5);
        setrlimit(RLIMIT_FSIZE, &before);
        QVERIFY(!r.ok);
        QCOMPARE(r.problem, KmlProblem::WriteFailed);
        QVERIFY(!QFileInfo::exists(out()));
    }

    // Any option but 0 starts nothing: only the later export reports.
    void otherOutputOption()
    {
        TUKtoKML kml;
        QSignalSpy created(&kml, &TUKtoKML::kmlFileCreated);
        QSignalSpy count(&kml, &TUKtoKML::sendCompleteLineCount);
        const QString folder = runFolder("20240102_1400");
        QVERIFY(kmltest::writeFile(folder + "/TUK_solution.bin", solstream::solutionFrame(epoch(0, 0x2))));
        kml.read_TUKSolution("20240102_1400", 2, "5");
        QVERIFY(!QFileInfo::exists(folder + "/TUKinKML_solution.kml"));
        kml.read_TUKSolution("20240102_1300", 0, "5"); // no log there
        QVERIFY(created.wait(kWaitMs));
        QCOMPARE(created.size(), 1);
        QVERIFY(count.isEmpty());
        QVERIFY(!QFileInfo::exists(folder + "/TUKinKML_solution.kml"));
    }

    void sourceFile_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("last");
        QTest::newRow("file") << "/home/u/output_data/20240102_1200/TUK_solution.bin"
                              << "TUK_solution.bin";
        QTest::newRow("trailing slash") << "file:///a/b/"
                                        << "b";
        QTest::newRow("nothing") << "//"
                                 << "";
    }
    void sourceFile()
    {
        QFETCH(QString, path);
        QFETCH(QString, last);
        TUKtoKML kml;
        QCOMPARE(kml.getsourcefile(path), last);
    }
};

QTEST_MAIN(tst_TUKtoKML)
#include "tst_tuktokml.moc"
