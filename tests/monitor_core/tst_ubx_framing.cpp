// Framing of the solution stream: frames split across reads, junk between
// frames, per-link state, and messages whose lists overrun their payload.
#include <QSignalSpy>
#include <QtTest>

#include "streamfixture.h"
#include "positionBuffer.h"
#include "tuk.h"

using namespace solstream;

namespace {
const QString kSkipped = QStringLiteral("UBX decoding: skipped bytes (TUK solution).");

QByteArray threeFrames()
{
    return solutionFrame(simpleEpoch(1000.0, 1)) + solutionFrame(simpleEpoch(1000.5, 1)) +
           solutionFrame(simpleEpoch(1001.0, 1));
}
}  // namespace

class TestUbxFraming : public QObject {
    Q_OBJECT

private slots:
    void splitAtEveryBytePosition()
    {
        const QByteArray stream = threeFrames();
        for (int cut = 0; cut <= stream.size(); ++cut) {
            StreamFixture f;
            QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
            f.feed(stream.left(cut));
            f.feed(stream.mid(cut));
            QCOMPARE(updates.count(), 3);
            QVERIFY2(f.lines.isEmpty(), qPrintable(QString::number(cut)));
            QCOMPARE(f.decoder.bufferedBytes(), 0);
        }
    }

    void oneAndAHalfFramesKeepTheHalf()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        const QByteArray second = solutionFrame(simpleEpoch(1000.5, 1));
        f.feed(solutionFrame(simpleEpoch(1000.0, 1)) + second.left(second.size() / 2));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(f.decoder.bufferedBytes(), second.size() / 2);
        f.feed(second.mid(second.size() / 2));
        QCOMPARE(updates.count(), 2);
        QVERIFY(f.lines.isEmpty());
    }

    void garbageGivesOneLinePerRead()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        static const char kJunk[] = "\x01\xB5\x00\xB5\x62\x07\xE0 garbage";
        const QByteArray junk(kJunk, sizeof kJunk - 1);
        f.feed(junk + solutionFrame(simpleEpoch(1000.0, 1)) + junk + solutionFrame(simpleEpoch(1000.5, 1)));
        QCOMPARE(updates.count(), 2);
        QCOMPARE(f.lines, QStringList{kSkipped});
        f.feed(junk + solutionFrame(simpleEpoch(1001.0, 1)));
        QCOMPARE(updates.count(), 3);
        QCOMPARE(f.lines.size(), 2);
    }

    void twoLinksNeverMix()
    {
        SolutionModel model;
        UbxDecoder a(&model), b(&model);
        QStringList lines;
        a.setDiagnosticSink([&](const QString& l) { lines << l; });
        b.setDiagnosticSink([&](const QString& l) { lines << l; });
        QSignalSpy updates(&model, &SolutionModel::tukUpdated);
        const QByteArray fa = solutionFrame(simpleEpoch(1000.0, 1, 0));
        const QByteArray fb = solutionFrame(simpleEpoch(1000.0, 1, 1));
        // Interleaved halves: a shared buffer would splice them into garbage.
        a.feed(fa.left(40));
        b.feed(fb.left(50));
        a.feed(fa.mid(40));
        b.feed(fb.mid(50));
        QCOMPARE(updates.count(), 2);
        QVERIFY(lines.isEmpty());
        QCOMPARE(model.getTuks().size(), size_t(2));
        QCOMPARE(a.receivedBytes(), qint64(fa.size()));
    }

    void resetDropsOnlyThatLinksPartialFrame()
    {
        SolutionModel model;
        UbxDecoder a(&model), b(&model);
        QSignalSpy updates(&model, &SolutionModel::tukUpdated);
        const QByteArray fa = solutionFrame(simpleEpoch(1000.0, 1, 0));
        const QByteArray fb = solutionFrame(simpleEpoch(1000.0, 1, 1));
        a.feed(fa.left(30));
        b.feed(fb.left(30));
        a.reset();
        QCOMPARE(a.bufferedBytes(), 0);
        b.feed(fb.mid(30));
        QCOMPARE(updates.count(), 1);
        // A fresh frame on the reset link decodes; the old tail alone is junk.
        a.feed(fa);
        QCOMPARE(updates.count(), 2);
    }

    void messageFrameIsReportedAndSkipped()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        QTest::ignoreMessage(QtDebugMsg, "Message received!!!");
        f.feed(messageFrame("hi") + solutionFrame(simpleEpoch(1000.0, 1)));
        QCOMPARE(updates.count(), 1);
        QCOMPARE(f.lines, QStringList{kSkipped});
    }

    void otherMessageIsSkippedSilently()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        f.feed(frame(kIdOther, QByteArray(20, 'x')) + solutionFrame(simpleEpoch(1000.0, 1)));
        QCOMPARE(updates.count(), 1);
        QVERIFY(f.lines.isEmpty());
    }

    // A frame counts only when its checksum holds; otherwise the walk moves on
    // by one byte. A stray header with a large length once held back and then
    // swallowed up to 64 kB of real frames, and a garbage frame with a
    // plausible header was shown at face value.
    void damagedFramesHideNothing_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<int>("frames");  // whole frames behind the damage

        QByteArray frames;
        for (int i = 0; i < 200; ++i)
            frames += solutionFrame(simpleEpoch(1000.0 + 0.5 * i, 1));
        QTest::newRow("stray header of a long frame") << QByteArray::fromHex("b56202e1ffff") + frames << 200;
        QTest::newRow("stray header of a long E0") << QByteArray::fromHex("b56202e0fff0") + frames << 200;

        const QByteArray cut = solutionFrame(simpleEpoch(900.0, 1));
        QTest::newRow("frame cut mid-payload") << cut.left(cut.size() / 2) + frames << 200;

        QByteArray garbage = solutionFrame(simpleEpoch(999.0, 1, 3));
        garbage[6 + 30] = char(garbage[6 + 30] ^ 0x40);  // a bit of the latitude flipped
        QTest::newRow("damaged payload") << garbage + frames << 200;
        QByteArray badSum = solutionFrame(simpleEpoch(999.0, 1, 3));
        badSum[badSum.size() - 1] = char(badSum[badSum.size() - 1] + 1);
        QTest::newRow("damaged checksum") << badSum + frames << 200;
    }

    void damagedFramesHideNothing()
    {
        QFETCH(QByteArray, stream);
        QFETCH(int, frames);
        for (int read : {1000, 65536 + 1000}) {
            StreamFixture f;
            QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
            for (int at = 0; at < stream.size(); at += read)
                f.feed(stream.mid(at, read));
            QCOMPARE(updates.count(), frames);
            QVERIFY(!f.lines.isEmpty());
            QCOMPARE(f.decoder.bufferedBytes(), 0);
            // Only the real frames' source exists, showing the last of them.
            QCOMPARE(f.model.getTuks().size(), size_t(1));
            const Tuk* tuk = f.model.getTuks().front();
            QCOMPARE(int(tuk->systemId), 0);
            QCOMPARE(tuk->epoch.getTow(), 1000.0 + 0.5 * (frames - 1));
            QCOMPARE(tuk->latitude, 48.0);
        }
    }

    // Stray headers of long frames enough that the checks go over from each
    // frame's own sum to block sums (over 1 MB of failed sums): the long
    // frames behind them, checked by the block sums, still count.
    void headerFloodHidesNoLongFrame()
    {
        QByteArray stream = QByteArray::fromHex("b56202e1ffff").repeated(40);
        for (int i = 0; i < 3; ++i) {
            QByteArray payload = solutionPayload(simpleEpoch(1000.0 + i, 1));
            payload.append(QByteArray(0xFFF0 - payload.size(), char(i)));
            stream += frame(kIdSolution, payload);
        }
        for (int read : {1000, 65536 + 1000}) {
            StreamFixture f;
            QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
            for (int at = 0; at < stream.size(); at += read)
                f.feed(stream.mid(at, read));
            QCOMPARE(updates.count(), 3);
            QCOMPARE(f.model.getTuks().front()->epoch.getTow(), 1002.0);
        }
    }

    void maximumLengthFrameWaitsAndDecodes()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        // A valid E0 padded to the largest payload: trailing bytes are ignored.
        QByteArray payload = solutionPayload(simpleEpoch(1000.0, 1));
        payload.append(QByteArray(0xFFFF - payload.size(), '\0'));
        const QByteArray big = frame(kIdSolution, payload);
        f.feed(big.left(big.size() - 1));
        QCOMPARE(updates.count(), 0);
        f.feed(big.right(1));
        QCOMPARE(updates.count(), 1);
    }

    void overrunningMessageIsDroppedWhole_data()
    {
        QTest::addColumn<QByteArray>("bad");

        SolutionEpoch e = simpleEpoch(1000.0, 1);
        e.satellites.push_back({kGps, 5, 45.0, 90.0});
        const QByteArray good = solutionPayload(e);
        // E0 header is 369 bytes, then the satellite count.
        QByteArray satOverrun = good;
        satOverrun[369] = char(200);
        QTest::newRow("E0 satellite count") << frame(kIdSolution, satOverrun);
        QTest::newRow("E0 truncated header") << frame(kIdSolution, good.left(200));
        QTest::newRow("E0 cut in the lists") << frame(kIdSolution, good.left(good.size() - 3));

        SolutionEpoch r = simpleEpoch(1000.0, 1);
        solstream::Receiver rcv;
        rcv.trackings.resize(2);
        r.receivers.push_back(rcv);
        QByteArray trk = solutionPayload(r);
        // The receiver starts at 371; its tracking count follows 136 bytes later.
        trk[371 + 136] = char(3);
        QTest::newRow("E0 tracking count") << frame(kIdSolution, trk);

        SolutionEpoch fl = simpleEpoch(1000.0, 1);
        solstream::Filter filter;
        filter.name = "KF";
        filter.bitmask = CodeResiduals;
        filter.listB.resize(2);
        fl.filters.push_back(filter);
        QByteArray name = solutionPayload(fl);
        // Three empty list counts, then the filter count and the name length.
        name[369 + 3] = char(60);
        QTest::newRow("E0 filter name length") << frame(kIdSolution, name);
        QByteArray res = solutionPayload(fl);
        res[res.size() - 2 * 19 - 1 - 1] = char(9);  // list B count (list C count 0 follows)
        QTest::newRow("E0 residual count") << frame(kIdSolution, res);

        SolutionEpoch id = simpleEpoch(1000.0, 1, 200);
        QTest::newRow("E0 system id 200") << solutionFrame(id);

        BaroEpoch b;
        b.time = {2200, 1000.0};
        b.baselines.resize(1);
        QByteArray baro = baroPayload(b);
        baro[24] = char(2);  // baseline count (after 0 receivers)
        QTest::newRow("E2 baseline count") << frame(kIdBarometer, baro);

        OdoEpoch o;
        o.time = {2200, 1000.0};
        o.receivers.resize(1);
        QByteArray odo = odoPayload(o);
        odo[23] = char(2);
        QTest::newRow("E3 receiver count") << frame(kIdOdometer, odo);
        o.systemId = 128;
        QTest::newRow("E3 system id 128") << odoFrame(o);
    }

    void overrunningMessageIsDroppedWhole()
    {
        QFETCH(QByteArray, bad);
        StreamFixture f;
        QSignalSpy positionBuffers(&f.model, &SolutionModel::positionBufferAdded);
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        QSignalSpy baro(&f.model, &SolutionModel::baroUpdated);
        QSignalSpy odo(&f.model, &SolutionModel::odoUpdated);
        f.feed(bad + solutionFrame(simpleEpoch(1000.0, 1, 3)));
        QCOMPARE(f.decoder.droppedMessages(), qint64(1));
        QCOMPARE(f.lines, QStringList{kSkipped});
        // Only the valid frame after it reached the model.
        QCOMPARE(updates.count(), 1);
        QCOMPARE(baro.count() + odo.count(), 0);
        QCOMPARE(positionBuffers.count(), 2);
        QCOMPARE(f.model.getTuks().size(), size_t(1));
        QCOMPARE(int(f.model.getTuks()[0]->systemId), 3);
        QVERIFY(f.model.getTuks()[0]->satellites.empty());
    }

    void recordedFileDecodes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("TUK_solution.bin");
        RecordingOptions options;
        options.durationS = 2.0;
        options.rateHz = 5.0;
        options.withBaroOdo = true;
        QCOMPARE(writeRecording(path, options), qint64(30));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        QSignalSpy baro(&f.model, &SolutionModel::baroUpdated);
        f.feed(file.readAll());
        // Epochs 0.2 s apart: every second one passes the spacing rule.
        QCOMPARE(updates.count(), 4);
        QCOMPARE(baro.count(), 10);
        QVERIFY(f.lines.isEmpty());
        QCOMPARE(f.model.getTuks().front()->track->size(), 4);
    }

    void updateTimeReadsAtMostItsPayload()
    {
        StreamFixture f;
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 0)) + solutionFrame(simpleEpoch(1000.0, 1, 1)));
        QCOMPARE(f.model.getTuks().size(), size_t(2));
        // Two sources but only one value: the second keeps NaN.
        f.feed(updateTimeFrame({12.5}));
        QCOMPARE(f.model.getTuks()[0]->lastGnssUpdateTime, 12.5);
        QVERIFY(std::isnan(f.model.getTuks()[1]->lastGnssUpdateTime));
        f.feed(updateTimeFrame({1.0, 2.0, 3.0}));
        QCOMPARE(f.model.getTuks()[1]->lastGnssUpdateTime, 2.0);
        QVERIFY(f.lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestUbxFraming)
#include "tst_ubx_framing.moc"
