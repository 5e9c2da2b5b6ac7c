// Series ageing, presentation and recycling; GPS time, tracks and the
// common number format.
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include <cstdint>

#include "blockpool.h"
#include "streamfixture.h"
#include "zelvo.h"

using solstream::SolutionEpoch;
using solstream::solutionFrame;

namespace {
// These tests feed PlotBuffer with epochs and values and compare its points, ages and gaps with
// figures worked out by hand or by a plain reference list. Most of them go through Series, which
// appends a value at the current epoch and then ages the whole series by the difference to the
// previous epoch; a few call PlotBuffer directly or send frames through StreamFixture to reach the
// series of a model. The remaining cases check the memory pool, the recycling of series between
// channels, GPS time arithmetic, the position track and number formatting. Every slot builds its
// own objects, so their order does not matter.
constexpr quint16 kWeek = 2200;

// A series fed like the decoder does: value at this epoch, then ageing.
struct Series {
    PlotBuffer pb;
    // Tests first append a point at this time themselves, so the first call of epoch() ages that
    // point by the true difference to 1000.0.
    GpsTime last{kWeek, 1000.0};
    void epoch(double tow, double value, bool withValue = true)
    {
        // The value goes in before the ageing. adaptBuffer() is given the same time as setTime(),
        // recognises the newest point as belonging to this epoch and leaves it at age 0 while the
        // older ones move back. Without a value, setTime() is skipped too, and that is how a
        // missing value is noticed.
        const GpsTime t(kWeek, tow);
        if (withValue) {
            pb.setTime(t);
            pb.append(value, 0.1);
        }
        pb.adaptBuffer(t, t - last);
        last = t;
    }
};
}  // namespace

class TestPlotBuffer : public QObject {
    Q_OBJECT

private slots:
    // An epoch emits `updated` only to watched series, so whatever listens
    // must be counted: QML bindings and Connections as much as connect().
    void listenersWatchASeries_data()
    {
        QTest::addColumn<QByteArray>("qml");
        QTest::newRow("binding") << QByteArray("import QtQml 2.15\nQtObject { property real shown: series.last }");
        // Connections has no property `shown`, so this row checks only that the series counts as
        // watched and skips the comparison of the value.
        QTest::newRow("Connections")
            << QByteArray("import QtQml 2.15\nConnections { target: series; function onUpdated() {} }");
        QTest::newRow("no listener") << QByteArray("import QtQml 2.15\nQtObject { property real shown: 1 }");
    }
    void listenersWatchASeries()
    {
        QFETCH(QByteArray, qml);
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        // The first frame makes the model create the receiver and its series; before it there is
        // no series to hand to QML.
        f.feed(solutionFrame(e));
        PlotBuffer* series = f.model.getTuks().front()->seriesLists[Tuk::VelocityList][0];
        QVERIFY(!series->isWatched());

        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("series"), series);
        QQmlComponent component(&engine);
        component.setData(qml, QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // The expectation comes from the row's name: a new row that does have a listener must not
        // begin with "no".
        const bool listens = !QByteArray(QTest::currentDataTag()).startsWith("no");
        QCOMPARE(series->isWatched(), listens);
        if (listens && object->property("shown").isValid()) {
            e = simpleEpoch(1000.4, 1);
            e.velocity[0] = 7.5;
            f.feed(solutionFrame(e));
            QCOMPARE(object->property("shown").toDouble(), 7.5);
        }
        // Destroying the QML object drops its connection, and the series must notice this as well,
        // or it would go on emitting for nobody.
        object.reset();
        QCOMPARE(series->isWatched(), false);

        // A spy connects in its constructor, so the series is watched from here on, and one
        // accepted epoch must give exactly one signal.
        QSignalSpy spy(series, &PlotBuffer::updated);
        QVERIFY(series->isWatched());
        f.feed(solutionFrame(simpleEpoch(1000.8, 1)));
        QCOMPARE(spy.count(), 1);
    }

    // Blocks never overlap, also across chunks and after reuse, and all are
    // 64-byte aligned; blocks larger than a chunk, and all blocks when no
    // chunk can be had, come from the heap.
    void blockPoolKeepsBlocksApart_data()
    {
        QTest::addColumn<int>("blockBytes");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<bool>("chunksMapped");
        // With 64-byte alignment, blocks of 24 bytes lie at least 64 bytes apart, so 70,000 of
        // them need 4,480,000 bytes or more.
        QTest::newRow("small blocks, three chunks") << 24 << 70000 << true;
        QTest::newRow("point rings, three chunks") << 15600 << 300 << true;
        QTest::newRow("larger than a chunk") << (3 << 20) << 3 << true;
        QTest::newRow("small blocks, no chunk") << 24 << 200 << false;
        QTest::newRow("point rings, no chunk") << 15600 << 20 << false;
    }
    void blockPoolKeepsBlocksApart()
    {
        QFETCH(int, blockBytes);
        QFETCH(int, blocks);
        QFETCH(bool, chunksMapped);
        // A source that returns null plays the part of a system that has no chunk to give. The
        // other rows pass a null source, which leaves the pool its own way of getting chunks.
        const BlockPool::ChunkSource noChunk = []() -> void* { return nullptr; };
        BlockPool pool{size_t(blockBytes), chunksMapped ? nullptr : noChunk};
        QVERIFY(pool.blockBytes() >= size_t(blockBytes));
        std::vector<unsigned char*> taken;
        bool aligned = true;
        const auto takeAndFill = [&](size_t i) {
            auto* p = static_cast<unsigned char*>(pool.take());
            aligned = aligned && reinterpret_cast<uintptr_t>(p) % BlockPool::kAlignBytes == 0;
            // The fill covers blockBytes(), which may exceed the size asked for, so the rounded-up
            // part must belong to the block too. As 251 is prime, blocks a power of two apart get
            // different values: block 256 holds 5, block 0 holds 0.
            std::memset(p, int(i % 251), pool.blockBytes());
            return p;
        };
        const auto allHold = [&] {
            for (size_t i = 0; i < taken.size(); ++i) {
                const unsigned char want = (unsigned char)(i % 251);
                // Every 61st byte and the last one are sampled, which keeps large blocks quick to
                // check. The last byte matters most, since a neighbour that begins too early
                // overwrites it first.
                for (size_t k = 0; k < pool.blockBytes(); k += 61)
                    if (taken[i][k] != want || taken[i][pool.blockBytes() - 1] != want)
                        return false;
            }
            return true;
        };
        for (int i = 0; i < blocks; ++i)
            taken.push_back(takeAndFill(size_t(i)));
        QVERIFY(allHold());
        // Every second block goes back and is taken again while its neighbours stay in use. The
        // odd blocks are not refilled, so they show whether a reused block reaches into them.
        for (size_t i = 0; i < taken.size(); i += 2)
            pool.give(taken[i]);
        for (size_t i = 0; i < taken.size(); i += 2)
            taken[i] = takeAndFill(i);
        QVERIFY(allHold());
        QVERIFY(aligned);
        for (unsigned char* p : taken)
            pool.give(p);
    }

    void agesByEpochDifference()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(1.0, 0.1);
        s.epoch(1000.2, 2.0);
        s.epoch(1000.4, 3.0);
        QCOMPARE(s.pb.count(), 3);
        // The differences of 0.2 s are not exact in binary, hence the tolerance for the aged
        // points; the newest age is set rather than computed and must be exactly 0.
        QVERIFY(qAbs(s.pb.xAt(0) + 0.4) < 1e-9);
        QVERIFY(qAbs(s.pb.xAt(1) + 0.2) < 1e-9);
        QCOMPARE(s.pb.xAt(2), 0.0);
        QCOMPARE(s.pb.getY(), (QVector<double>{1.0, 2.0, 3.0}));
    }

    void dropsPointsOlderThanTheWindow()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(0.0, 0.0);
        // The last epoch is 1000 + 700 × 0.25 = 1175 s, so the oldest one kept is 1055 s. Its
        // value is 55 / 0.25 = 220, the same as 700 - 480.
        for (int i = 1; i <= 700; ++i)
            s.epoch(1000.0 + 0.25 * i, i);
        // 120 s at 0.25 s: ages 0 ... -120 are kept (481 points).
        QCOMPARE(s.pb.count(), 481);
        QCOMPARE(s.pb.getX().size(), 481);
        QCOMPARE(s.pb.getStdDevY().size(), 481);
        QVERIFY(s.pb.xAt(0) >= -120.0);
        QCOMPARE(s.pb.yAt(0), 700.0 - 480);
        QCOMPARE(s.pb.last(), 700.0);
    }

    void missingValueGivesOneGapThenAgesOut()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(5.0, 0.1);
        // The first epoch without a value appends a NaN point. The second finds NaN at the end
        // already and adds nothing, so a long outage costs one point.
        s.epoch(1000.5, 0, false);
        s.epoch(1001.0, 0, false);
        QCOMPARE(s.pb.count(), 2);  // the value and one gap
        QVERIFY(std::isnan(s.pb.last()));
        QVERIFY(s.pb.isValid());
        // 199 s pass, so the value and the gap both leave the window. An empty series gets no new
        // gap, which is why the count is 0 and not 1.
        s.epoch(1200.0, 0, false);
        QCOMPARE(s.pb.count(), 0);
        QVERIFY(!s.pb.isValid());
    }

    void nanDifferenceAgesNothing()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(5.0, 0.1);
        s.pb.adaptBuffer(GpsTime(kWeek, 1000.0), qQNaN());
        // The time is new but the difference is unknown: the old point keeps its age, and a gap is
        // still added at age 0.
        s.pb.adaptBuffer(GpsTime(kWeek, 1000.5), qQNaN());
        QCOMPARE(s.pb.xAt(0), 0.0);
        for (double x : s.pb.getX())
            QVERIFY(!std::isnan(x));
        // Later real epochs still expire everything.
        s.pb.adaptBuffer(GpsTime(kWeek, 1200.0), 200.0);
        QCOMPARE(s.pb.count(), 0);
    }

    void backwardsEpochKeepsWindow()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(1.0, 0.1);
        s.epoch(1100.0, 2.0);
        s.epoch(1000.0, 3.0);  // accepted with status bit 0: deltaT -100
        // The value of 1100 would now lie 100 s in the future, the one of 1000
        // is replaced by the newer message of the same epoch.
        QCOMPARE(s.pb.getY(), (QVector<double>{3.0}));
        QCOMPARE(s.pb.getX(), (QVector<double>{0.0}));
        // The value 3.0 is 30 s old here and 150 s old after the next epoch, so it goes. The value
        // 4.0 is then exactly 120 s old and stays: the window includes its limit.
        s.epoch(1030.0, 4.0);
        s.epoch(1150.0, 5.0);
        QCOMPARE(s.pb.getY(), (QVector<double>{4.0, 5.0}));
        QCOMPARE(s.pb.getX(), (QVector<double>{-120.0, 0.0}));
    }

    // Whatever epochs arrive, every age lies in [-120 s, 0] and the series
    // stays small: 20,000 messages of one epoch once gave 20,000 points, and
    // epochs stepping back gave ages of thousands of seconds.
    void repeatedAndBackwardEpochsStayInWindow_data()
    {
        QTest::addColumn<QVector<double>>("steps");  // tow increments, cycled
        QTest::addColumn<bool>("withGaps");          // every third epoch without a value
        QTest::addColumn<int>("maxPoints");

        QTest::newRow("same epoch") << QVector<double>{0.0} << false << 1;
        QTest::newRow("same epoch with gaps") << QVector<double>{0.0} << true << 2;
        QTest::newRow("stepping back") << QVector<double>{-0.2} << false << 1;
        QTest::newRow("stepping back with gaps") << QVector<double>{-0.2} << true << 2;
        // Each pair of steps gains 0.2 s, and the step back removes the point that was 0.2 s
        // ahead. The rest lie 0.2 s apart, 120 / 0.2 + 1 = 601 points, and the limit leaves room
        // for one more.
        QTest::newRow("back and forth") << QVector<double>{0.4, -0.2} << false << 602;
        QTest::newRow("forth and back by as much") << QVector<double>{0.2, -0.2} << true << 3;
        QTest::newRow("jumps back by a window") << QVector<double>{0.2, 0.2, -150.0} << false << 3;
    }

    void repeatedAndBackwardEpochsStayInWindow()
    {
        QFETCH(QVector<double>, steps);
        QFETCH(bool, withGaps);
        QFETCH(int, maxPoints);
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(0.0, 0.0);
        double tow = s.last.getTow();
        for (int i = 0; i < 20000; ++i) {
            // The week never changes, so tow may run below zero: stepping back ends at 1000 -
            // 20000 × 0.2 = -3000 s.
            tow += steps[i % steps.size()];
            s.epoch(tow, i, !(withGaps && i % 3 == 2));
            // Since 997 is a multiple of neither 2 nor 3, the checks fall on different places in
            // the cycles of steps and gaps.
            if (i % 997 == 0 || i == 19999) {
                QVERIFY2(s.pb.count() <= maxPoints, qPrintable(QString::number(s.pb.count())));
                for (double x : s.pb.getX())
                    QVERIFY2(x >= -120.0 && x <= 0.0, qPrintable(QString::number(x)));
            }
        }
        // This holds with gaps too, because 19999 % 3 is 1 and the last message therefore carries
        // a value.
        QVERIFY(s.pb.count() >= 1);
    }

    // A stream far above the nominal rate (every epoch accepted with status
    // bit 0) fills the window up to a hard bound, not beyond.
    void pointCountIsBounded()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(0.0, 0.0);
        double tow = s.last.getTow();
        // At 256 epochs a second the window alone would admit 120 × 256 + 1 = 30,721 points. The
        // bound is what limits the count only while kMaxPoints stays below that; the oldest points
        // give way and the newest is kept.
        for (int i = 1; i <= PlotBuffer::kMaxPoints + 500; ++i)
            s.epoch(tow += 1.0 / 256, i);
        QCOMPARE(s.pb.count(), PlotBuffer::kMaxPoints);
        QCOMPARE(s.pb.last(), double(PlotBuffer::kMaxPoints + 500));
        QCOMPARE(s.pb.xAt(s.pb.count() - 1), 0.0);
    }

    // The points' storage wraps around, grows while wrapped and gives way to
    // an epoch that went backwards; ages stay exact (spacings are binary fractions).
    void keepsTheWindowAcrossWrapAndGrowth()
    {
        Series s;
        s.pb.setTime(s.last);
        s.pb.append(0.0, 0.0);
        double tow = 1000.0;
        int value = 0;
        for (int i = 0; i < 700; ++i)
            s.epoch(tow += 0.25, ++value);
        QCOMPARE(s.pb.count(), 481);
        // These 3000 epochs span 187.5 s, longer than the window, so no point with the old spacing
        // is left: 120 / 0.0625 + 1 = 1921 points. The last value is 3700, hence the first is 3700
        // - 1920 = 1780.
        for (int i = 0; i < 3000; ++i)
            s.epoch(tow += 0.0625, ++value);
        QCOMPARE(s.pb.count(), 1921);
        for (int k = 0; k < s.pb.count(); ++k) {
            QCOMPARE(s.pb.xAt(k), -(1920 - k) * 0.0625);
            QCOMPARE(s.pb.yAt(k), 1780.0 + k);
        }
        // 60 s back: the points of the last 60 s are in the future now and go.
        s.epoch(tow - 60.0, 5000.0);
        // Points 0 to 959 are still in the past. Point 960 lay exactly 60 s back, at the very
        // epoch that now arrives again, and is replaced by the new value.
        QCOMPARE(s.pb.count(), 960 + 1);
        QCOMPARE(s.pb.xAt(959), -0.0625);
        QCOMPARE(s.pb.xAt(960), 0.0);
        // `tow` itself was not moved back, so this epoch comes 90 s after the previous one. Points
        // 480 to 959 stay in the window, 480 in all, and with the values 5000 and 6000 they make
        // 482; the first is 1780 + 480 = 2260.
        s.epoch(tow + 30.0, 6000.0);
        QCOMPARE(s.pb.count(), 482);
        QCOMPARE(s.pb.xAt(0), -120.0);
        QCOMPARE(s.pb.yAt(0), 2260.0);
        QCOMPARE(s.pb.xAt(479), -90.0 - 0.0625);
        QCOMPARE(s.pb.yAt(479), 2739.0);
        QCOMPARE(s.pb.xAt(480), -90.0);
        QCOMPARE(s.pb.yAt(480), 5000.0);
        QCOMPARE(s.pb.xAt(481), 0.0);
        QCOMPARE(s.pb.last(), 6000.0);
    }

    // Random epochs (forward, repeated, back, NaN differences, with and
    // without a value) against a plain list of ages: the series keeps its
    // newest and oldest stamps beside its points, and no sequence may let
    // them drift from the points. Spacings are binary fractions, so ages are exact.
    void agesMatchAPlainListOfAges()
    {
        struct Point {
            double x, y;
        };
        std::vector<Point> expected;
        GpsTime expectedTime;
        // The reference for adaptBuffer(), written with stored ages and linear passes instead of
        // stamps. Its order counts: shift, drop what is too old, drop what is no longer in the
        // past, then add a gap.
        const auto plainEpoch = [&](const GpsTime& t, double deltaT) {
            // If the last value came with this very epoch, it is already at age 0: `keep` shields
            // it from the shift and both removals, and no gap is needed.
            const bool arrived = !expected.empty() && expectedTime.sameEpoch(t);
            const size_t keep = arrived ? 1 : 0;
            if (!expected.empty() && std::isfinite(deltaT)) {
                if (deltaT != 0.0) {
                    for (size_t i = 0; i + keep < expected.size(); ++i)
                        expected[i].x -= deltaT;
                    size_t dropped = 0;
                    while (dropped + keep < expected.size() && expected[dropped].x < -120.0)
                        ++dropped;
                    expected.erase(expected.begin(), expected.begin() + std::ptrdiff_t(dropped));
                }
                // Only a repeated or backward epoch can leave older points at or after the
                // present. The small tolerance also catches a point of the same epoch whose age is
                // just below 0 through rounding.
                if (deltaT <= 0.0) {
                    size_t end = expected.size() - keep;
                    while (end > 0 && expected[end - 1].x > -1e-6)
                        --end;
                    expected.erase(expected.begin() + std::ptrdiff_t(end), expected.end() - std::ptrdiff_t(keep));
                }
            }
            // This stands outside the test for a finite difference, so a NaN difference ages
            // nothing but still marks a missing value.
            if (!expected.empty() && !arrived && !std::isnan(expected.back().y))
                expected.push_back({0.0, qQNaN()});
        };

        const double steps[] = {0.25, 0.25, 0.5, 0.125, 4.0, 0.0, -0.25, -60.0, 30.0, 100.0, qQNaN()};
        // The fixed seed gives the same sequence in every run, so a failure can be repeated.
        QRandomGenerator random(1);
        PlotBuffer pb;
        double tow = 1000.0;
        for (int i = 0; i < 6000; ++i) {
            const double step = steps[random.bounded(int(std::size(steps)))];
            const GpsTime previous(kWeek, tow);
            // A NaN step must not reach tow, or every later epoch would be NaN. The time then
            // repeats while the difference passed on is NaN.
            if (!std::isnan(step))
                tow += step;
            const GpsTime t(kWeek, tow);
            const double deltaT = std::isnan(step) ? step : t - previous;
            // About three in four epochs carry a value; the others exercise the gaps.
            if (random.bounded(4) != 0) {
                pb.setTime(t);
                pb.append(i, 0.5 * i);
                expectedTime = t;
                expected.push_back({0.0, double(i)});
            }
            pb.adaptBuffer(t, deltaT);
            plainEpoch(t, deltaT);
            QCOMPARE(pb.count(), int(expected.size()));
            for (int k = 0; k < pb.count(); ++k) {
                QCOMPARE(pb.xAt(k), expected[size_t(k)].x);
                QCOMPARE(pb.yAt(k), expected[size_t(k)].y);  // QCOMPARE takes NaN as equal to NaN
            }
        }
    }

    void labelsAndLegends_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<int>("component");
        QTest::addColumn<int>("setting");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("legend");
        // Setting 16 asks for the title of the standard deviation, setting 0 for that of the
        // value. The legend does not depend on the setting; this component has no name of its own,
        // so only the unit remains.
        QTest::newRow("accuracy sd") << 0x400 << 0 << 16 << "Standard Deviation [m]" << " [m]";
        QTest::newRow("abs pos") << 0x1 << 0 << 0 << "Absolute Position" << "Latitude [°]";
        QTest::newRow("abs height") << 0x1 << 2 << 0 << "Absolute Position" << "Height [m]";
        QTest::newRow("velocity") << 0x8 << 1 << 0 << "Velocity [m/s]" << "East [m/s]";
        QTest::newRow("rpm right") << 0x8000 << 0 << 0 << "Rounds Per Minute (Right Wheel)"
                                   << "Right Wheel [1/min]";
        QTest::newRow("timing") << 0x20000 << 4 << 0 << "Processing Time per Second" << "Sum []";
        // A setting without a title for this parameter gives an empty label, while the legend
        // stays complete.
        QTest::newRow("other setting") << 0x8 << 0 << 4 << "" << "North [m/s]";
    }

    void labelsAndLegends()
    {
        QFETCH(int, parameter);
        QFETCH(int, component);
        QFETCH(int, setting);
        PlotBuffer pb;
        // The second argument counts from 1 and the third from 0, so one component number yields
        // both.
        pb.setUpBuffer(Parameter(parameter), component + 1, component);
        QTEST(pb.getLabel(setting), "label");
        QTEST(pb.getLegend(true), "legend");
    }

    // The QML property `label` is the series' label of the Parameter table,
    // not the axis title with its unit.
    void labelProperty_data()
    {
        QTest::addColumn<int>("parameter");
        QTest::addColumn<QString>("label");
        QTest::newRow("acceleration bias") << 0x20 << "Acc. Bias";
        QTest::newRow("filtered height") << 0x1000 << "Height (Filtered)";
        QTest::newRow("processing time") << 0x20000 << "Elapsed Time";
        QTest::newRow("velocity") << 0x8 << "Velocity";
        QTest::newRow("phase residuals") << 0x100000 << "Phase Residuals";
    }

    void labelProperty()
    {
        QFETCH(int, parameter);
        PlotBuffer pb;
        pb.setUpBuffer(Parameter(parameter), 1, 0);
        QTEST(pb.property("label").toString(), "label");
    }

    void presentationFlags()
    {
        PlotBuffer down, odo, phase;
        down.setUpBuffer(Parameter::Baseline, 3, 2);
        odo.setUpBuffer(Parameter::VelocityOdometry, 1, 0);
        phase.setUpBuffer(Parameter::PhaseResiduals, 9, 0);
        QVERIFY(down.isOnRightAxis() && down.getLegendEnabled());
        QCOMPARE(down.getColorIndex(), 2);
        QVERIFY(odo.isOnRightAxis() && odo.getUnitInLegend());
        // Odometry does not follow the usual (number - 1) mod 7, which would give 0 here.
        QCOMPARE(odo.getColorIndex(), 2);
        QVERIFY(phase.getIsSymmetric() && !phase.getIsSatIndependent());
        QCOMPARE(phase.getColorIndex(), 1);  // (9 - 1) mod 7
        QCOMPARE(phase.getLastY(2), QStringLiteral("n/a"));
    }

    void recycledSeriesGetsANewLegend()
    {
        SolutionModel model;
        Satellite gps(1, 5), bds(32, 9);
        Channel cGps(&gps, 0), cBds(&bds, 1);
        std::vector<PlotBuffer*> list;
        PlotBuffer* pb = nullptr;
        QCOMPARE(model.findOrInsertWithValidityCheck(list, &cGps, pb), SolutionModel::inserted);
        pb->setUpBuffer(Parameter::CodeResiduals, 1, 0);
        pb->setSatLegend();
        QCOMPARE(pb->getLegend(false), QStringLiteral("GPS 5 (f=0)"));
        // The point makes the series valid. Without one, the series would be free for another
        // channel.
        pb->append(1.0, 0.1);
        PlotBuffer* same = nullptr;
        QCOMPARE(model.findOrInsertWithValidityCheck(list, &cGps, same), SolutionModel::found);
        QCOMPARE(same, pb);
        // Emptied by ageing: the next channel takes it over.
        pb->adaptBuffer(GpsTime(kWeek, 1.0), 500.0);
        QVERIFY(!pb->isValid());
        PlotBuffer* reused = nullptr;
        QCOMPARE(model.findOrInsertWithValidityCheck(list, &cBds, reused), SolutionModel::recycled);
        QCOMPARE(reused, pb);
        // A recycled series is the same object as before, so the legend has to be set again for
        // its new channel.
        reused->setSatLegend();
        QCOMPARE(reused->getLegend(false), QStringLiteral("BDS 9 (f=1)"));
        QCOMPARE(reused->count(), 0);
        PlotBuffer::deleteBuffer(list);
    }

    void gpsTime()
    {
        // Across the change of week: 604800 + 10 - 604790 = 20 s.
        QCOMPARE(GpsTime(2000, 10.0) - GpsTime(1999, 604800.0 - 10.0), 20.0);
        QVERIFY(std::isnan(GpsTime(2000, qQNaN()) - GpsTime(2000, 1.0)));
        QVERIFY(!GpsTime().isValid());
        QVERIFY(!GpsTime(0xFFFF, 1.0).isValid());
        QVERIFY(GpsTime(1, 2.0) < GpsTime(2, 1.0));
        qint64 ms = 0;
        // In binary the two times differ by only nearly 0.2 s, yet the result must be exactly 200
        // ms. The return value tells whether `ms` can be used, and an infinite time gives false.
        QVERIFY(GpsTime(2000, 604799.9).millisecondsSince(GpsTime(2000, 604799.7), ms));
        QCOMPARE(ms, qint64(200));
        QVERIFY(!GpsTime(2000, qInf()).millisecondsSince(GpsTime(2000, 1.0), ms));
    }

    void positionBuffer()
    {
        PositionBuffer track;
        QSignalSpy size(&track, &PositionBuffer::sizeChanged);
        QCOMPARE(track.getLatitudeString(), QStringLiteral("n/a"));
        track.add(48.1234567891, 11.5);
        // A repeated position and the two non-finite ones below are ignored, so the track holds
        // one point and has announced its size once.
        track.add(48.1234567891, 11.5);
        track.add(qQNaN(), 11.0);
        track.add(48.0, qInf());
        QCOMPARE(track.size(), 1);
        QCOMPARE(size.count(), 1);
        QCOMPARE(track.getLatitudeString(), QStringLiteral("48.12345679 °"));
        track.add(47.0, 12.0);
        QCOMPARE(track.getMinLat(), 47.0);
        QCOMPARE(track.getMaxLon(), 12.0);
        track.clear();
        QCOMPARE(track.size(), 0);
        // An empty track has infinite limits, so the first position added afterwards sets them
        // whatever its value.
        QVERIFY(std::isinf(track.getMinLat()));
    }

    void numberFormat()
    {
        QCOMPARE(Globals::doubleToString(qQNaN(), 3, "m"), QStringLiteral("n/a"));
        QCOMPARE(Globals::doubleToString(12.3456, 2, "m"), QStringLiteral("12.35 m"));
        // The index is the position of the set bit: 0x800000 is 2 to the power 23 and gives 23,
        // and zero, having no bit set, gives -1.
        QCOMPARE(Globals::nameIndex(0u), -1);
        QCOMPARE(Globals::nameIndex(0x800000u), 23);
        QCOMPARE(Globals::parameterName(Parameter::None), QStringLiteral("Unnamed"));
        QCOMPARE(Globals::norm(QVector<double>{3.0, 4.0}), 5.0);
    }
};

QTEST_GUILESS_MAIN(TestPlotBuffer)
#include "tst_plot_buffer.moc"
