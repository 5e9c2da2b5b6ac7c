// Arbitrary bytes through the framing and every message decoder: mutated
// frames, wrong lengths, truncations and junk, fed in random pieces. Under
// AddressSanitizer any read outside a buffer fails the test.
#include <QSignalSpy>
#include <QtEndian>
#include <QtTest>

#include <memory>
#include <random>

#include "streamfixture.h"
#include "tuk.h"

using namespace solstream;

namespace {
constexpr unsigned kSeed = 20240611u;
constexpr int kStreamRounds = 40000;
constexpr int kPayloadRounds = 200000;

std::vector<QByteArray> seedFrames()
{
    SceneOptions scene;
    std::vector<QByteArray> frames;
    for (int i = 0; i < 3; ++i) {
        scene.systemId = quint8(i);
        frames.push_back(solutionFrame(makeEpoch(scene, i, 5.0)));
        frames.push_back(baroFrame(makeBaroEpoch(scene, i, 5.0)));
        frames.push_back(odoFrame(makeOdoEpoch(scene, i, 5.0)));
    }
    frames.push_back(updateTimeFrame({1.0, 2.0, 3.0}));
    frames.push_back(frame(kIdOther, QByteArray(12, 'x')));
    frames.push_back(messageFrame("x"));
    return frames;
}

// Recomputes the checksum of a mutated frame whose length still fits, so
// that damage inside the payload reaches the message decoders.
QByteArray seal(QByteArray f)
{
    if (f.size() < 8 || qFromLittleEndian<quint16>(f.constData() + 4) != f.size() - 8)
        return f;
    quint8 a = 0, b = 0;
    for (int i = 2; i < f.size() - 2; ++i) {
        a = quint8(a + quint8(f[i]));
        b = quint8(b + a);
    }
    f[f.size() - 2] = char(a);
    f[f.size() - 1] = char(b);
    return f;
}

QByteArray mutate(QByteArray f, std::mt19937& rng)
{
    std::uniform_int_distribution<int> kind(0, 5);
    auto pos = [&](int size) { return std::uniform_int_distribution<int>(0, std::max(0, size - 1))(rng); };
    switch (kind(rng)) {
    case 0:  // flip bytes (counts, lengths, ids)
        for (int i = 0, n = 1 + pos(8); i < n && !f.isEmpty(); ++i)
            f[pos(f.size())] = char(rng());
        break;
    case 1:  // truncate
        f.truncate(pos(f.size()));
        break;
    case 2:  // wrong length field
        if (f.size() >= 6) {
            f[4] = char(rng());
            f[5] = char(rng());
        }
        break;
    case 3:  // list count byte set high in the payload
        if (f.size() > 380)
            f[375 + pos(f.size() - 380)] = char(0xF0 | (rng() & 0xF));
        break;
    case 4: {  // junk
        QByteArray junk(pos(300) + 1, '\0');
        for (char& c : junk)
            c = char(rng());
        f = junk;
        break;
    }
    default:
        break;  // unchanged
    }
    return rng() % 2 ? seal(f) : f;
}
}  // namespace

class TestFuzzDecoder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Every mutated E5 frame writes a debug line; keep the log readable.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
            if (type != QtDebugMsg)
                fprintf(stderr, "%s\n", qPrintable(msg));
        });
    }

    void randomStreamsThroughTheFraming()
    {
        std::mt19937 rng(kSeed);
        const std::vector<QByteArray> seeds = seedFrames();
        StreamFixture f;
        UbxDecoder other(&f.model);
        other.setDiagnosticSink([](const QString&) {});
        for (int round = 0; round < kStreamRounds; ++round) {
            QByteArray stream;
            for (int i = 0, n = 1 + int(rng() % 6); i < n; ++i)
                stream += mutate(seeds[rng() % seeds.size()], rng);
            UbxDecoder& d = (round % 3 == 0) ? other : f.decoder;
            int at = 0;
            while (at < stream.size()) {
                const int piece = 1 + int(rng() % 700);
                // An exact-size copy, so a read past the piece is caught.
                std::unique_ptr<char[]> bytes(new char[size_t(std::min(piece, stream.size() - at))]);
                const int len = std::min(piece, stream.size() - at);
                memcpy(bytes.get(), stream.constData() + at, size_t(len));
                d.feed(bytes.get(), len);
                at += len;
            }
            if (rng() % 17 == 0)
                d.reset();
            if (rng() % 29 == 0)
                f.model.resetSourceTimes();
        }
        QVERIFY(f.decoder.decodedMessages() > 0);
        QVERIFY(f.decoder.droppedMessages() > 0);

        // After all that, a clean frame behind junk without sync bytes still decodes.
        f.decoder.reset();
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        QByteArray junk(97, '\x11');
        f.feed(junk + solutionFrame(simpleEpoch(1.0, 1, 77)) + junk + solutionFrame(simpleEpoch(2.0, 1, 77)));
        QCOMPARE(updates.count(), 2);
    }

    void randomPayloadsThroughEveryDecoder()
    {
        std::mt19937 rng(kSeed + 1);
        const std::vector<QByteArray> seeds = seedFrames();
        SolutionModel model;
        const quint8 ids[] = {kIdSolution, kIdUpdateTime, kIdBarometer, kIdOdometer, kIdOther, kIdMessage, 0x00};
        for (int round = 0; round < kPayloadRounds; ++round) {
            QByteArray payload = mutate(seeds[rng() % seeds.size()], rng).mid(6);
            if (payload.size() > 65535)
                payload.truncate(65535);
            const int len = payload.size();
            std::unique_ptr<char[]> bytes(new char[size_t(std::max(len, 1))]);
            memcpy(bytes.get(), payload.constData(), size_t(len));
            model.decodeUbxMessage(ids[rng() % (sizeof ids)], bytes.get(), len);
        }
        for (const Tuk* t : model.getTuks())
            QVERIFY(t->systemId < 128);
    }
};

QTEST_GUILESS_MAIN(TestFuzzDecoder)
#include "tst_fuzz_decoder.moc"
