// Decoding of the main solution, barometer and odometer messages into the
// model, driven by byte streams from the solution-stream builder.
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtTest>

#include "streamfixture.h"
#include "zelvo.h"

using solstream::AbsolutePosition;
using solstream::AllBlocks;
using solstream::AllResiduals;
using solstream::BaroEpoch;
using solstream::baroFrame;
using solstream::CodeResiduals;
using solstream::kGalileo;
using solstream::kNaN;
using solstream::makeBaroEpoch;
using solstream::makeEpoch;
using solstream::makeOdoEpoch;
using solstream::OdoEpoch;
using solstream::PhaseMultipath;
using solstream::PhaseResiduals;
using solstream::odoFrame;
using solstream::ReceiverClockError;
using solstream::ResidualEntry;
using solstream::SceneOptions;
using solstream::SolutionEpoch;
using solstream::solutionFrame;
using solstream::TroposphericZenithDelay;
using solstream::Velocity;

namespace {
// Options for one source whose status word is 0x1e01. Bit 0 is the one the tests lean on: with it
// set, the first epoch is shown at once and no spacing to the epoch before is asked for. With
// default options the first main epoch would only be stored, and counts such as the 3 track points
// in smallSceneFillsTheModel would not hold.
SceneOptions smallScene()
{
    SceneOptions s;
    s.status = 0x1800 | 0x600 | 0x1;  // every epoch accepted
    return s;
}

// Bounds-checked access: at() throws on a bad index where operator[] would be undefined behaviour.
const PlotBuffer* series(const std::vector<PlotBuffer*>& list, size_t i) { return list.at(i); }
}  // namespace

// Each test builds its own StreamFixture or Tuk, so the tests share no state and can run alone or
// in any order. Qt Test finds them as private slots and calls a slot named x_data before x to
// fetch the rows. Names with a leading :: are the model's classes (::Filter, ::Receiver,
// ::Baseline); those with solstream:: are the message structs that are encoded and fed in.
class TestSolutionModel : public QObject {
    Q_OBJECT

private slots:
    // The model starts with one placeholder source of systemId -1, so that front() is valid before
    // a message arrives. The first message must fill that object and not append a second one,
    // since pointers to it may already be held; hence the comparison of the pointer and not just
    // of the id.
    void firstSourceIsRecycled()
    {
        StreamFixture f;
        Tuk* first = f.model.getTuks().front();
        QVERIFY(!first->isValid());
        QCOMPARE(int(first->systemId), -1);
        QSignalSpy added(&f.model, &SolutionModel::positionBufferAdded);
        f.feed(solutionFrame(simpleEpoch(1000.0, 0, 5)));
        QCOMPARE(f.model.getTuks().size(), size_t(1));
        QCOMPARE(f.model.getTuks().front(), first);
        QCOMPARE(int(first->systemId), 5);
        // Both tracks are announced although status 0 means that this epoch is only stored: the
        // announcement hangs on the source appearing, not on an epoch being shown. The order is
        // fixed too, the source's track first and the vision track second.
        QCOMPARE(added.count(), 2);
        QCOMPARE(added[0][0].value<PositionBuffer*>()->getName(), QStringLiteral("Currently Best Solution"));
        QCOMPARE(added[1][0].value<PositionBuffer*>()->getName(), QStringLiteral("Visual Odometry"));
        QCOMPARE(f.model.getVisOdoBuffer()->getPathColor(), QColor(115, 66, 186));
        // A second id sorts in; the tukList follows the order.
        f.feed(solutionFrame(simpleEpoch(1000.0, 0, 2)));
        // Sources are sorted by ascending systemId, so id 2 moves ahead of id 5 and the recycled
        // object is now at index 1. An index into the list is therefore not a lasting handle to a
        // source.
        QCOMPARE(f.model.getTuks().size(), size_t(2));
        QCOMPARE(int(f.model.getTuks()[0]->systemId), 2);
        QCOMPARE(f.model.getTukList().at(1).value<QObject*>(), static_cast<QObject*>(first));
    }

    // A source that stops sending reads as stale after a while, while another
    // that goes on stays fresh; its next message makes it fresh again.
    void quietSourceGoesStale()
    {
        StreamFixture f;
        QVERIFY(f.model.getTuks().front()->isStale());  // nothing heard yet
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 1)));
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 2)));
        // Looks a source up by its id, because its place in the list depends on which other ids
        // are present. It yields null for an unknown id, which is checked before use.
        auto source = [&f](int id) {
            for (Tuk* t : f.model.getTuks())
                if (t->systemId == id)
                    return t;
            // The cast gives both return statements the type Tuk*; a bare nullptr would make the
            // deduced return type ambiguous and the lambda would not compile.
            return static_cast<Tuk*>(nullptr);
        };
        Tuk* quiet = source(1);
        Tuk* talking = source(2);
        QVERIFY(quiet && talking);
        QVERIFY(!quiet->isStale());
        // Attached after both sources have been heard, so it counts just the later changes: one to
        // stale, and a second one back to fresh.
        QSignalSpy staleSpy(quiet, &Tuk::staleChanged);
        double tow = 1000.0;
        // Declared after the fixture and tow, so it is destroyed before them. That matters because
        // the lambda holds references to both, and a failing check leaves the function early with
        // the timer still running.
        QTimer keepTalking;
        connect(&keepTalking, &QTimer::timeout, [&] { f.feed(solutionFrame(simpleEpoch(tow += 0.5, 1, 2))); });
        keepTalking.start(500);
        // Staleness runs on real time, not on the time of week in the messages, so the wait has to
        // spin the event loop; this also lets keepTalking fire. The factor 4 is just an upper
        // limit, as the wait ends once the source turns stale.
        QTRY_VERIFY_WITH_TIMEOUT(quiet->isStale(), 4 * Tuk::kStaleAfterMs);
        QVERIFY(!talking->isStale());
        QCOMPARE(staleSpy.count(), 1);
        keepTalking.stop();
        f.feed(solutionFrame(simpleEpoch(tow + 1.0, 1, 1)));
        QVERIFY(!quiet->isStale());
        QCOMPARE(staleSpy.count(), 2);
    }

    // Every source announces its own new receivers (its receiver list), not
    // only the first one of the list.
    void receiversAnnouncedByTheirSource()
    {
        StreamFixture f;
        SceneOptions scene = smallScene();
        scene.systemId = 5;
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 5)));
        Tuk* first = f.model.getTuks().front();
        scene.systemId = 2;
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 2)));
        // Read again from the front: id 2 has sorted in ahead of id 5, so this is a different
        // object from `first`.
        Tuk* second = f.model.getTuks().front();
        QCOMPARE(int(second->systemId), 2);
        // The spies start once both sources exist, so what they count comes from the two scene
        // epochs below, each of which brings two receivers.
        QSignalSpy firstAdded(first, &Tuk::receiverAdded);
        QSignalSpy secondAdded(second, &Tuk::receiverAdded);
        QSignalSpy modelAdded(&f.model, &SolutionModel::receiverAdded);

        // Source 2 speaks first although source 5 was created first. Its two receivers must show
        // up at source 2 and, passed on, at the model, while source 5 stays silent.
        f.feed(solutionFrame(makeEpoch(scene, 0, 5.0)));
        QCOMPARE(secondAdded.count(), 2);
        QCOMPARE(firstAdded.count(), 0);
        QCOMPARE(modelAdded.count(), 2);
        scene.systemId = 5;
        f.feed(solutionFrame(makeEpoch(scene, 0, 5.0)));
        QCOMPARE(firstAdded.count(), 2);
        QCOMPARE(secondAdded.count(), 2);
        QCOMPARE(first->getReceiverList().size(), 2);
    }

    // Times of week of different size and fraction. Adding 0.2 to a value such as 1000.1 and
    // subtracting again can miss 0.2 by a rounding error, so the limit is tried where that error
    // differs. In the first row the earlier epoch, 0.3 - 0.5, even gets a negative time of week.
    // No row crosses the end of the week: 604799.33 + 0.21 is still below 604800.
    void epochSpacing_data()
    {
        QTest::addColumn<double>("tow");
        QTest::newRow("start of week") << 0.3;
        QTest::newRow("mid week") << 345599.7;
        QTest::newRow("odd tenths") << 1000.1;
        QTest::newRow("end of week") << 604799.33;
    }

    // With status bit 0 clear, an epoch counts if it is more than 0.2 s later than the stored one.
    // An epoch that is turned down must also leave the stored time alone, which the final deltaT
    // shows: it is 0.21, measured from the first epoch. Had the epoch at +0.2 been stored, it
    // would be 0.01; had the one at -0.5, it would be 0.71.
    void epochSpacing()
    {
        QFETCH(double, tow);
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        f.feed(solutionFrame(simpleEpoch(tow)));
        QCOMPARE(updates.count(), 0);  // only stored
        f.feed(solutionFrame(simpleEpoch(tow + 0.2)));
        QCOMPARE(updates.count(), 0);  // exactly 0.2 s is not more than 0.2 s
        f.feed(solutionFrame(simpleEpoch(tow - 0.5)));
        QCOMPARE(updates.count(), 0);  // earlier
        f.feed(solutionFrame(simpleEpoch(tow + 0.21)));
        QCOMPARE(updates.count(), 1);
        const Tuk* tuk = f.model.getTuks().front();
        // An absolute tolerance, because deltaT is the difference of two large numbers. Near
        // 604799 neighbouring doubles are about 1e-10 apart, which is more than the relative
        // comparison of QCOMPARE would allow for a value of 0.21.
        QVERIFY(qAbs(tuk->deltaT - 0.21) < 1e-9);
        QCOMPARE(tuk->epoch.getTow(), tow + 0.21);
    }

    // Status bit 0 lifts the spacing rule altogether: the first epoch, a repeated one and one a
    // second earlier all reach the plots. The second signal argument is the time step to the epoch
    // before, so it is 0 for the repeat and 999 - 1000 = -1 for the step back.
    void statusBitZeroAcceptsAnyEpoch()
    {
        StreamFixture f;
        QSignalSpy adapt(&f.model, &SolutionModel::adaptPlotBuffer);
        f.feed(solutionFrame(simpleEpoch(1000.0, 1)));
        f.feed(solutionFrame(simpleEpoch(1000.0, 1)));
        f.feed(solutionFrame(simpleEpoch(999.0, 1)));
        QCOMPARE(adapt.count(), 3);
        QCOMPARE(adapt[1][1].toDouble(), 0.0);
        QCOMPARE(adapt[2][1].toDouble(), -1.0);
    }

    void smallSceneFillsTheModel()
    {
        StreamFixture f;
        QSignalSpy receivers(&f.model, &SolutionModel::receiverAdded);
        QSignalSpy tracks(&f.model, &SolutionModel::positionBufferAdded);
        const SceneOptions scene = smallScene();
        // Three epochs at 5 per second. As the scene's status accepts the first one as well,
        // tracks and series end up with 3 points and not 2.
        for (int i = 0; i < 3; ++i)
            f.feed(solutionFrame(makeEpoch(scene, i, 5.0)));
        QVERIFY(f.lines.isEmpty());
        Tuk* tuk = f.model.getTuks().front();
        // The same arguments give the same epoch again, so the expected values are taken from the
        // builder and not written out by hand.
        const SolutionEpoch last = makeEpoch(scene, 2, 5.0);

        // Two announcements after three epochs: a receiver is announced when it first appears, not
        // each time it is sent.
        QCOMPARE(receivers.count(), 2);
        // source track, vision track, and one per filter with Absolute Position
        QCOMPARE(tracks.count(), 4);
        QCOMPARE(tuk->track->size(), 3);
        QCOMPARE(tuk->getHeightString(), Globals::doubleToString(last.height, 3, "m"));
        QCOMPARE(tuk->attitude[0], last.euler[0]);
        QCOMPARE(tuk->getMskfRtkStatus(), int(Tuk::Fixed));
        QCOMPARE(tuk->seriesLists[Tuk::VelocityList].size(), size_t(3));
        QCOMPARE(series(tuk->seriesLists[Tuk::VelocityList], 2)->count(), 3);
        QCOMPARE(tuk->seriesLists[Tuk::TimingList].size(), size_t(5));

        ::Receiver* ref = tuk->receivers.at(0);
        QVERIFY(ref->isRef());
        QCOMPARE(ref->getSerial(), QStringLiteral("0a1b2c3d4e5f6071829300"));
        
        QCOMPARE(ref->trackings.size(), size_t(6));
        const ::Tracking* t = ref->trackings.front();
        QCOMPARE(t->stdDevCode, 0.08);
        QCOMPARE(t->stdDevPhase, 0.008);
        QCOMPARE(t->stdDevDoppler, 0.032);
        QVERIFY(t->codeValid && t->phaseValid && !t->halfCycle);
        QCOMPARE(tuk->getLastCorrectionTime(), QStringLiteral("0.8 s"));

        QCOMPARE(tuk->satellites.size(), size_t(6));
        // The same tracking objects can be reached from both sides: six under the reference
        // receiver, one per satellite, and two under a satellite, one per receiver.
        QCOMPARE(tuk->satellites.front()->trackings.size(), size_t(2));  // one per receiver
        QVERIFY(tuk->satellites.front()->getTracking(1, 0));

        QCOMPARE(tuk->getFilterNames(),
                 (QStringList{"Multi-Sensor KF RTK", "Single Point Positioning"}));
        ::Filter* rtk = tuk->getFilter("Multi-Sensor KF RTK");
        QVERIFY(rtk && rtk->getIsActive());
        QCOMPARE(rtk->getPositionBuffer()->getPathColor(), QColor("#04a3ff"));
        QCOMPARE(int(rtk->getPositionBuffer()->getDrawOrder()), 2);
        QCOMPARE(rtk->getPositionBuffer()->size(), 3);
        // The filter points at the baseline object owned by the source and keeps no copy of its
        // own.
        QCOMPARE(rtk->baselinePtr, tuk->baselines.front());
        QCOMPARE(rtk->getProvidedParameters().first(), QStringLiteral("Phase Residuals"));
        QCOMPARE(rtk->getPlotBuffer("Velocity").size(), 3);
        // Asking for a Parameter the filter has no series for gives an empty list, not an error.
        QVERIFY(rtk->getPlotBuffer("Accuracy").isEmpty());

        // Ambiguities keep the fractional cycle; phase residuals come in cm.
        const auto& amb = rtk->series(Parameter::Ambiguities);
        QCOMPARE(amb.size(), size_t(6));
        // Values of a list A entry are addressed by slot: 0 is the ambiguity and 2 the phase
        // residual, the latter scaled by 100 for the plot.
        const ResidualEntry& r0 = last.filters[0].listA[0];
        // The expected value is the distance to the nearest whole cycle, so it lies between -0.5
        // and 0.5: 12.3 would give 0.3 and 12.7 would give -0.3.
        QVERIFY(qAbs(amb.front()->last() - (r0.values[0] - std::round(r0.values[0]))) < 1e-12);
        QCOMPARE(rtk->series(Parameter::PhaseResiduals).front()->last(), r0.values[2] * 100.0);
        QCOMPARE(amb.front()->getLegend(false), QStringLiteral("GPS 1 (f=0)"));

        // The filter uses all six satellites for Pseudorange on frequency 0, so nothing is left
        // over as unused below. It has no Doppler residuals, so the same query for
        // DopplerFrequency comes back empty.
        const QVariantList used = tuk->getUsedSats(rtk, Tuk::Pseudorange, 0);
        QCOMPARE(used.size(), 6);
        QVERIFY(tuk->getUsedSats(rtk, Tuk::DopplerFrequency, 0).isEmpty());
        QVERIFY(tuk->getUnusedSats(used).isEmpty());
    }

    // The clock error is plotted at 1000 times the sent value, and its standard deviation with the
    // same factor: 0.002 becomes 2.0 and 0.0001 becomes 0.1. The zenith delay keeps its value of
    // 2.3. Scaling only one of value and deviation would draw an error band that does not fit its
    // curve.
    void filterScaling()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        solstream::Filter filter;
        filter.name = "Clock";
        filter.bitmask = ReceiverClockError | TroposphericZenithDelay;
        // The blocks array is addressed by the block's own number, 1 for the clock error and 9 for
        // the zenith delay, not by how many blocks are switched on. The bitmask set above has to
        // agree with the slots filled here.
        filter.blocks[1].values[0] = 0.002;
        filter.blocks[1].sds[0] = 0.0001;
        filter.blocks[9].values[0] = 2.3;
        e.filters.push_back(filter);
        f.feed(solutionFrame(e));
        ::Filter* clockFilter = f.model.getTuks().front()->getFilter("Clock");
        QVERIFY(clockFilter);
        QCOMPARE(clockFilter->series(Parameter::ReceiverClockError).front()->last(), 2.0);
        QCOMPARE(clockFilter->series(Parameter::ReceiverClockError).front()->lastStdDev(), 0.1);
        QCOMPARE(clockFilter->series(Parameter::TroposphericZenithDelay).front()->last(), 2.3);
        // No Absolute Position: no track announced, default settings kept.
        QVERIFY(!clockFilter->getPositionBuffer()->getPathColor().isValid());
    }

    // A residual's remembered series is not used once that series went to
    // another satellite: satellite 2 leaves, its series empties and goes to
    // satellite 3, then satellite 2 comes back at its old place in the list.
    void residualSeriesStayWithTheirSatellite()
    {
        StreamFixture f;
        double tow = 1000.0;
        // Sends one epoch with the given satellites as residual entries, in that order, and moves
        // the time on by 0.2 s. The order is part of the test, as the model remembers a series by
        // an entry's place in the list.
        const auto epoch = [&](std::vector<std::pair<quint8, double>> residuals) {
            SolutionEpoch e = simpleEpoch(tow, 1);
            solstream::Filter filter;
            filter.name = "RTK";
            filter.bitmask = PhaseResiduals;
            for (const auto& [svId, value] : residuals) {
                ResidualEntry r;
                r.svId = svId;
                r.values[2] = value;  // Phase Residuals: the third of list A
                filter.listA.push_back(r);
            }
            e.filters.push_back(filter);
            f.feed(solutionFrame(e));
            tow += 0.2;
        };
        epoch({{1, 0.01}, {2, 0.02}});
        // 650 epochs of 0.2 s make 130 s without satellite 2, enough for its last point to age out
        // and leave the series empty and free for reuse.
        for (int i = 0; i < 130 * 5; ++i)  // longer than the plot window
            epoch({{1, 0.01}});
        // Satellite 3 is new and takes the emptied series. In the next epoch satellite 2 is back
        // as the second entry, where the first epoch had left a remembered series that now belongs
        // to satellite 3.
        epoch({{3, 0.03}});
        epoch({{1, 0.01}, {2, 0.02}});

        const auto& list = f.model.getTuks().front()->getFilter("RTK")->series(Parameter::PhaseResiduals);
        // Keyed by the satellite each series now claims to belong to, so a value written to the
        // wrong series shows up under the wrong satellite. A satellite without a series would read
        // as 0.0, which matches none of the expected values.
        QMap<int, double> lastBySatellite;
        for (const PlotBuffer* pb : list)
            lastBySatellite[pb->getChannel()->getSatellite()->svId] = pb->last();
        QCOMPARE(lastBySatellite.value(1), 1.0);
        QCOMPARE(lastBySatellite.value(2), 2.0);
        QVERIFY(lastBySatellite.contains(3));
        QVERIFY(std::isnan(lastBySatellite.value(3)));  // a gap this epoch, not satellite 2's value
    }

    // The bitmask of an inactive filter must not make the decoder expect data for it. "A off"
    // claims all blocks and residuals; if they were read, the reader would run on into the bytes
    // of "B on", whose three velocity series show that it was found at the right place.
    void inactiveFilterCarriesNoBlocks()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        solstream::Filter off;
        off.name = "A off";
        off.bitmask = AllBlocks | AllResiduals;
        off.isActive = false;
        off.listA.resize(3);
        solstream::Filter on;
        on.name = "B on";
        on.bitmask = Velocity | Accuracy_unused();
        e.filters = {off, on};
        f.feed(solutionFrame(e));
        QVERIFY(f.lines.isEmpty());
        const Tuk* tuk = f.model.getTuks().front();
        QCOMPARE(tuk->filters.size(), size_t(2));
        QVERIFY(!tuk->filters[0]->getIsActive());
        QCOMPARE(tuk->filters[1]->series(Parameter::Velocity).size(), size_t(3));
    }

    // Anchor filters get slots in the order of the message, not by the number in their name:
    // "Anchor 7" comes first and takes slot 0. The track colour goes with the slot. A filter with
    // a name the model gives no special look falls back to grey and draw order 3.
    void anchorFiltersTakeFreeSlots()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        for (const char* name : {"Anchor 7", "Anchor 3", "Other"}) {
            solstream::Filter a;
            a.name = name;
            a.bitmask = AbsolutePosition;
            e.filters.push_back(a);
        }
        f.feed(solutionFrame(e));
        const Tuk* tuk = f.model.getTuks().front();
        QCOMPARE(tuk->anchors[0].name, QStringLiteral("Anchor 7"));
        QCOMPARE(tuk->anchors[1].name, QStringLiteral("Anchor 3"));
        QCOMPARE(tuk->getFilter("Anchor 7")->getPositionBuffer()->getPathColor(), QColor(0, 114, 189));
        QCOMPARE(tuk->getFilter("Anchor 3")->getPositionBuffer()->getPathColor(), QColor(217, 83, 25));
        QCOMPARE(tuk->getFilter("Other")->getPositionBuffer()->getPathColor(), QColor("#bbbbbb"));
        QCOMPARE(int(tuk->getFilter("Other")->getPositionBuffer()->getDrawOrder()), 3);
    }

    // Sent with heads 1, 3 and 2, the baselines are kept with heads 3, 2 and 1, and the first of
    // them serves as the RTK baseline. Code that takes the front baseline relies on this order.
    void baselinesSortDescending()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        solstream::Receiver ref;
        ref.rcvId = 1;
        ref.isRef = true;
        e.receivers.push_back(ref);
        for (auto ht : {std::pair<int, int>{1, 2}, {3, 1}, {2, 1}}) {
            solstream::Baseline b;
            b.head = quint8(ht.first);
            b.tail = quint8(ht.second);
            // With no system given, the satellite number 3 alone names nothing, so refSat has to
            // stay null. The unlocked satellite is different: it is sent as a bare number and
            // taken as GLONASS, so 7 does resolve.
            b.refGnssId = 255;  // none
            b.refSvId = 3;
            b.unlockedSvId = 7;
            e.baselines.push_back(b);
        }
        f.feed(solutionFrame(e));
        const Tuk* tuk = f.model.getTuks().front();
        QCOMPARE(tuk->baselines.size(), size_t(3));
        QCOMPARE(tuk->baselines[0]->head->rcvId, quint8(3));
        QCOMPARE(tuk->baselines[1]->head->rcvId, quint8(2));
        QCOMPARE(tuk->baselines[2]->head->rcvId, quint8(1));
        QCOMPARE(tuk->getRtkBaseline(), tuk->baselines[0]);
        QVERIFY(!tuk->baselines[0]->refSat);
        QVERIFY(tuk->baselines[0]->unlSat);
        QCOMPARE(tuk->baselines[0]->unlSat->gnssId, quint8(Globals::glonass));
        // The message lists just receiver 1. Receivers 2 and 3 appear only as ends of baselines
        // and are created from there, so that head and tail always have something to point at.
        QCOMPARE(tuk->receivers.size(), size_t(3));
    }

    // Ids 0, 33, 40 and 255 name no known system. Entries carrying them are dropped one at a time
    // in the satellite, tracking and residual lists, while the Galileo entry behind them is still
    // decoded. So a skipped entry must be read past in full, and must leave no empty object in the
    // lists.
    void gnssIdsOutsideTheTableAreSkipped()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        e.satellites = {{0, 1, 10, 20}, {33, 2, 10, 20}, {255, 3, 10, 20}, {kGalileo, 11, 45, 90}};
        solstream::Receiver r;
        r.trackings.resize(2);
        r.trackings[0].gnssId = 0;
        r.trackings[1].gnssId = kGalileo;
        r.trackings[1].svId = 11;
        e.receivers.push_back(r);
        solstream::Filter filter;
        filter.name = "F";
        filter.bitmask = CodeResiduals;
        filter.listB.resize(2);
        filter.listB[0].gnssId = 40;
        filter.listB[1].gnssId = kGalileo;
        filter.listB[1].svId = 11;
        filter.listB[1].frequency = 2;
        e.filters.push_back(filter);
        f.feed(solutionFrame(e));
        QVERIFY(f.lines.isEmpty());
        const Tuk* tuk = f.model.getTuks().front();
        QCOMPARE(tuk->satellites.size(), size_t(1));
        QCOMPARE(tuk->receivers.front()->trackings.size(), size_t(1));
        const auto& res = tuk->filters.front()->series(Parameter::CodeResiduals);
        QCOMPARE(res.size(), size_t(1));
        QCOMPARE(res.front()->getLegend(false), QStringLiteral("GAL 11 (f=2)"));
    }

    // A receiver time counts as a whole. When its time of week is NaN, the week sent with it is
    // ignored too: 2201 is dropped and the pair 2200 and 999.0 stays. Taking over the week alone
    // would make a time that was never sent.
    void receiverTimeKeptWhenNaN()
    {
        StreamFixture f;
        SolutionEpoch e = simpleEpoch(1000.0, 1);
        solstream::Receiver r;
        r.time = {2200, 999.0};
        e.receivers.push_back(r);
        f.feed(solutionFrame(e));
        e.epoch.tow = 1001.0;
        e.receivers[0].time = {2201, kNaN};
        f.feed(solutionFrame(e));
        const ::Receiver* rcv = f.model.getTuks().front()->receivers.front();
        QCOMPARE(rcv->getWeek(), 2200);
        QCOMPARE(rcv->getTow(), 999.0);
    }

    // The x values are seconds relative to the newest epoch of the same source. Source 0 moves on
    // by 0.25 s, so its older point lies at -0.25. If the 100 s jump of source 1 aged all series,
    // that point would be pushed to about -100.
    void seriesAgeOnlyWithTheirOwnSource()
    {
        StreamFixture f;
        f.feed(solutionFrame(simpleEpoch(1000.0, 1, 0)));
        f.feed(solutionFrame(simpleEpoch(5000.0, 1, 1)));
        f.feed(solutionFrame(simpleEpoch(5100.0, 1, 1)));  // source 1 jumps 100 s
        f.feed(solutionFrame(simpleEpoch(1000.25, 1, 0)));
        const Tuk* s0 = f.model.getTuks()[0];
        const PlotBuffer* v = s0->seriesLists[Tuk::VelocityList][0];
        QCOMPARE(v->count(), 2);
        QVERIFY(qAbs(v->xAt(0) + 0.25) < 1e-9);
        QCOMPARE(v->xAt(1), 0.0);
    }

    // Residual entries that change order, go missing, appear or change their
    // Parameters between epochs still land in their own channel's series, also
    // where an emptied series was taken over by another channel.
    void residualsFollowTheirChannel_data()
    {
        QTest::addColumn<double>("step");  // seconds between epochs
        QTest::addColumn<QVector<int>>("second");  // svIds of the later epochs (the first has 1, 2)
        QTest::addColumn<QVector<int>>("third");   // none: two epochs only
        QTest::addColumn<uint>("laterBits");
        // The first epoch of each row is sent with these two bits. Rows that change laterBits
        // therefore leave a series behind that must show a gap, or start one that did not exist
        // before.
        const uint both = PhaseMultipath | PhaseResiduals;
        QTest::newRow("same") << 1.0 << QVector<int>{1, 2} << QVector<int>{} << both;
        QTest::newRow("swapped") << 1.0 << QVector<int>{2, 1} << QVector<int>{} << both;
        QTest::newRow("one gone") << 1.0 << QVector<int>{2} << QVector<int>{} << both;
        QTest::newRow("new in front") << 1.0 << QVector<int>{3, 1, 2} << QVector<int>{} << both;
        QTest::newRow("one Parameter less") << 1.0 << QVector<int>{1, 2} << QVector<int>{} << uint(PhaseResiduals);
        QTest::newRow("another Parameter")
            << 1.0 << QVector<int>{2, 1} << QVector<int>{} << uint(solstream::Ambiguities | PhaseResiduals);
        // sv 2's series empties with the jump; sv 3 takes it over, sv 2 gets a new one.
        QTest::newRow("taken over") << 200.0 << QVector<int>{1} << QVector<int>{3, 2} << both;
    }

    void residualsFollowTheirChannel()
    {
        QFETCH(double, step);
        QFETCH(QVector<int>, second);
        QFETCH(QVector<int>, third);
        QFETCH(uint, laterBits);
        StreamFixture f;
        // Value of a Parameter (bit slot 0 ... 2 of list A) of satellite sv in epoch k.
        auto value = [](int sv, int k, int slot) { return sv + 0.1 * k + 0.01 * slot; };
        auto epoch = [&](int k, const QVector<int>& svs, quint32 bits) {
            SolutionEpoch e = simpleEpoch(1000.0 + k * step, 1);
            solstream::Filter filter;
            filter.name = "F";
            filter.bitmask = bits;
            for (int sv : svs) {
                ResidualEntry r;
                r.svId = quint8(sv);
                // All three slots are filled whatever the bits say; the filter's bitmask decides
                // which of them count.
                for (int slot = 0; slot < 3; ++slot)
                    r.values[slot] = value(sv, k, slot);
                filter.listA.push_back(r);
            }
            e.filters.push_back(filter);
            f.feed(solutionFrame(e));
        };
        epoch(0, {1, 2}, PhaseMultipath | PhaseResiduals);
        epoch(1, second, laterBits);
        if (!third.isEmpty())
            epoch(2, third, laterBits);
        QVERIFY(f.lines.isEmpty());
        const int k = third.isEmpty() ? 1 : 2;
        const QVector<int>& last = third.isEmpty() ? second : third;

        const ::Filter* filter = f.model.getTuks().front()->getFilter("F");
        for (int slot = 0; slot < 3; ++slot) {
            // The three list A Parameters are neighbouring bits from 0x40000 up, in the order of
            // the value slots. Slot 0 is Ambiguities, slot 2 Phase Residuals.
            const Parameter p = Parameter(0x40000u << slot);
            for (const PlotBuffer* pb : filter->series(p)) {
                const int sv = pb->getChannel()->satellite->svId;
                // A series is due a value only if its Parameter was sent and its satellite was
                // listed in the last epoch. In the row "one gone", satellite 1 fails the second
                // condition and must end in NaN.
                if ((laterBits & toBits(p)) && last.contains(sv)) {
                    const double v = value(sv, k, slot);
                    // For satellite 2 in epoch 1, an ambiguity of 2.1 is expected as 0.1, while a
                    // phase residual of 2.12 is expected as 212.
                    QCOMPARE(pb->last(), p == Parameter::Ambiguities ? v - std::round(v) : 100.0 * v);
                } else {
                    QVERIFY(std::isnan(pb->last()));  // missing this epoch: a gap
                }
            }
        }
        // The loop above would pass on an empty list, so the number of series is checked as well:
        // satellites 1 and 2, plus 3 where it appears. Phase Residuals is used because its bit is
        // set in every row.
        QCOMPARE(filter->series(Parameter::PhaseResiduals).size(), size_t(last.contains(3) ? 3 : 2));
    }

    // Every series emits `updated` with the model's update signal of its own kind.
    void seriesSignalWithTheirKind()
    {
        StreamFixture f;
        const SceneOptions scene = smallScene();
        // One message of each kind creates the series first, as the spies need existing objects to
        // attach to.
        f.feed(solutionFrame(makeEpoch(scene, 0, 5.0)));
        f.feed(baroFrame(makeBaroEpoch(scene, 0, 5.0)));
        f.feed(odoFrame(makeOdoEpoch(scene, 0, 5.0)));
        const Tuk* tuk = f.model.getTuks().front();
        QSignalSpy main(tuk->seriesLists[Tuk::VelocityList].front(), &PlotBuffer::updated);
        QSignalSpy residual(tuk->filters.front()->series(Parameter::CodeResiduals).back(), &PlotBuffer::updated);
        QSignalSpy baro(tuk->baselines.front()->baroSeries[::Baseline::Bias].front(), &PlotBuffer::updated);
        QSignalSpy odo(tuk->receivers.front()->odoSeries[::Receiver::RpmRight].front(), &PlotBuffer::updated);
        // One main, two barometer and three odometer epochs: the differing numbers tell the kinds
        // apart. A series tied to the wrong signal would report another kind's count.
        f.feed(solutionFrame(makeEpoch(scene, 1, 5.0)));
        f.feed(baroFrame(makeBaroEpoch(scene, 1, 5.0)));
        f.feed(baroFrame(makeBaroEpoch(scene, 2, 5.0)));
        f.feed(odoFrame(makeOdoEpoch(scene, 1, 5.0)));
        f.feed(odoFrame(makeOdoEpoch(scene, 2, 5.0)));
        f.feed(odoFrame(makeOdoEpoch(scene, 3, 5.0)));
        QCOMPARE(main.count(), 1);
        QCOMPARE(residual.count(), 1);
        QCOMPARE(baro.count(), 2);
        QCOMPARE(odo.count(), 3);
    }

    // A barometer message may be the first thing heard from a source. It then has to create the
    // source with its two tracks and both receivers of the baseline, and supplies the status word,
    // as no main solution has come yet.
    void baroAndOdo()
    {
        StreamFixture f;
        QSignalSpy baroAdapt(&f.model, &SolutionModel::adaptBaroPlotBuffer);
        QSignalSpy odoUpdated(&f.model, &SolutionModel::odoUpdated);
        QSignalSpy tracks(&f.model, &SolutionModel::positionBufferAdded);
        QSignalSpy receivers(&f.model, &SolutionModel::receiverAdded);
        const SceneOptions scene = smallScene();
        f.feed(baroFrame(makeBaroEpoch(scene, 0, 5.0)));
        QCOMPARE(tracks.count(), 2);  // the E2 created the source
        QCOMPARE(receivers.count(), 2);
        // There is no earlier barometer epoch to measure from, so the first time step is NaN and
        // not 0. The second is 0.2, one epoch at 5 per second.
        QVERIFY(std::isnan(baroAdapt[0][1].toDouble()));
        f.feed(baroFrame(makeBaroEpoch(scene, 1, 5.0)));
        QVERIFY(qAbs(baroAdapt[1][1].toDouble() - 0.2) < 1e-9);
        const Tuk* tuk = f.model.getTuks().front();
        const ::Baseline* b = tuk->baselines.front();
        QCOMPARE(b->getBaroData().size(), 3);
        const PlotBuffer* h = b->baroSeries[::Baseline::Height].front();
        QCOMPARE(h->count(), 2);
        QVERIFY(qAbs(h->xAt(0) + 0.2) < 1e-9);
        QCOMPARE(h->getColorIndex(), 0);
        QCOMPARE(b->baroSeries[::Baseline::Bias].front()->getColorIndex(), 2);
        QCOMPARE(tuk->statusWord, scene.status);

        // An E0 does not age barometer series.
        f.feed(solutionFrame(simpleEpoch(scene.start.tow + 100.0, 1)));
        QCOMPARE(h->count(), 2);
        QVERIFY(qAbs(h->xAt(0) + 0.2) < 1e-9);

        OdoEpoch odo = makeOdoEpoch(scene, 0, 5.0);
        f.feed(odoFrame(odo));
        QCOMPARE(tuk->receivers.front()->getOdoData().size(), 3);
        QCOMPARE(tuk->receivers.front()->odoSeries[::Receiver::VelocityOdo].front()->last(), scene.speed);
        // An odometer message without receivers has no points to add but still signals an update.
        odo.receivers.clear();
        f.feed(odoFrame(odo));
        QCOMPARE(odoUpdated.count(), 2);  // also with no receivers
    }

    // A playback rewound while it keeps playing runs beside the live stream of
    // the same source, ~1000 s behind it, each on its own link. The older
    // stream's epochs are not shown, and the barometer and odometer series
    // keep the live stream's points, whichever stream speaks first.
    void olderStreamBesideTheLiveOne_data()
    {
        QTest::addColumn<bool>("playbackFirst");
        QTest::newRow("live first") << false;
        QTest::newRow("playback first") << true;
    }

    void olderStreamBesideTheLiveOne()
    {
        QFETCH(bool, playbackFirst);
        constexpr int kEpochs = 40;
        // Status bit 0 is clear here, so epochs must be more than 0.2 s apart to be shown. At 4
        // per second the spacing is 0.25 s; the 5 per second used in other tests would fall
        // exactly on the limit and be turned down.
        constexpr double kRateHz = 4.0;
        StreamFixture f;
        // Each link needs its own decoder for its own byte stream, while both write into the same
        // model. The streams carry the same systemId and so meet in one source.
        UbxDecoder playbackLink(&f.model);
        SceneOptions live;  // status bit 0 clear, as the module sends it
        live.startHeight = 520.0;
        live.speed = 5.0;
        // Height and speed are set well apart, 520 against 900 and 5 against 1, so that a stray
        // playback point fails the value check in checkLive even if its time happened to fit.
        SceneOptions playback = live;
        playback.start.tow = live.start.tow - 1000.0;
        playback.startHeight = 900.0;
        playback.speed = 1.0;
        auto feedLive = [&](int k) {
            f.feed(solutionFrame(makeEpoch(live, k, kRateHz)));
            f.feed(baroFrame(makeBaroEpoch(live, k, kRateHz)));
            f.feed(odoFrame(makeOdoEpoch(live, k, kRateHz)));
        };
        auto feedPlayback = [&](int k) {
            playbackLink.feed(solutionFrame(makeEpoch(playback, k, kRateHz)));
            playbackLink.feed(baroFrame(makeBaroEpoch(playback, k, kRateHz)));
            playbackLink.feed(odoFrame(makeOdoEpoch(playback, k, kRateHz)));
        };
        for (int k = 0; k < kEpochs; ++k) {
            if (playbackFirst)
                feedPlayback(k);
            feedLive(k);
            if (!playbackFirst)
                feedPlayback(k);
        }
        QVERIFY(f.lines.isEmpty());
        QCOMPARE(f.model.getTuks().size(), size_t(1));
        const Tuk* tuk = f.model.getTuks().front();

        // Every series holds the live epochs, 0.25 s apart up to now, and
        // nothing of the playback.
        auto checkLive = [&](const PlotBuffer* pb, int points, double liveValue) {
            QCOMPARE(pb->count(), points);
            for (int i = 0; i < points; ++i) {
                QVERIFY2(qAbs(pb->xAt(i) + (points - 1 - i) / kRateHz) < 1e-9, qPrintable(QString::number(i)));
                QVERIFY(qAbs(pb->yAt(i) - liveValue) < 2.0);
            }
        };
        // The main series (the first live E0 is only stored unless the
        // playback's came before it) do so already; the sensor series alike.
        checkLive(tuk->seriesLists[Tuk::VelocityList].front(), playbackFirst ? kEpochs : kEpochs - 1,
                  makeEpoch(live, kEpochs - 1, kRateHz).velocity[0]);
        // Unlike the main series, the sensor series show a source's very first epoch, so all 40
        // live epochs are there in both orders. With the playback first, a point it left at the
        // start must be gone once the live stream jumps 1000 s ahead.
        const ::Baseline* b = tuk->baselines.front();
        checkLive(b->baroSeries[::Baseline::Height].front(), kEpochs, live.startHeight);
        checkLive(b->baroSeries[::Baseline::HeightFiltered].front(), kEpochs, live.startHeight);
        for (const ::Receiver* r : tuk->receivers)
            checkLive(r->odoSeries[::Receiver::VelocityOdo].front(), kEpochs, live.speed);
        // The stored times must be those of the live stream even when the playback spoke last. Had
        // an older epoch pulled them back, the next live epoch would look like a jump of 1000 s
        // and empty the series.
        QCOMPARE(tuk->baroTime.getTow(), makeBaroEpoch(live, kEpochs - 1, kRateHz).time.tow);
        QCOMPARE(tuk->odoTime.getTow(), makeOdoEpoch(live, kEpochs - 1, kRateHz).time.tow);
    }

    // After the reset the source is treated as if not yet heard: 1000.0 is stored again without an
    // update, and 1000.5 then counts as 0.5 s later. Without the reset neither would be later than
    // the stored 1000.5 and the count would stay at 1.
    void resetSourceTimesAcceptsARewind()
    {
        StreamFixture f;
        QSignalSpy updates(&f.model, &SolutionModel::tukUpdated);
        f.feed(solutionFrame(simpleEpoch(1000.0)));
        f.feed(solutionFrame(simpleEpoch(1000.5)));
        QCOMPARE(updates.count(), 1);
        f.model.resetSourceTimes();
        f.feed(solutionFrame(simpleEpoch(1000.0)));
        f.feed(solutionFrame(simpleEpoch(1000.5)));
        QCOMPARE(updates.count(), 2);
    }

    // The QML engine may take over a parentless QObject that an invokable method returns, and
    // delete it when JavaScript drops it. The model keeps raw pointers to these objects, so such a
    // deletion would leave them dangling. One object of each kind is checked; a new kind of model
    // object handed to QML belongs in this list.
    void modelObjectsBelongToCpp()
    {
        StreamFixture f;
        const SceneOptions scene = smallScene();
        f.feed(solutionFrame(makeEpoch(scene, 0, 5.0)));
        f.feed(baroFrame(makeBaroEpoch(scene, 0, 5.0)));
        const Tuk* tuk = f.model.getTuks().front();
        QList<QObject*> objects{const_cast<Tuk*>(tuk), tuk->track, f.model.getVisOdoBuffer(),
                                tuk->satellites.front(), tuk->channels.front(), tuk->receivers.front(),
                                tuk->receivers.front()->trackings.front(), tuk->baselines.front(),
                                tuk->filters.front(), tuk->filters.front()->track,
                                tuk->seriesLists[Tuk::VelocityList].front(),
                                tuk->filters.front()->series(Parameter::CodeResiduals).front(),
                                tuk->baselines.front()->baroSeries[0].front()};
        for (QObject* o : objects)
            QCOMPARE(QQmlEngine::objectOwnership(o), QQmlEngine::CppOwnership);
    }

    // The runtime is the epoch minus the start time as minutes and seconds. Minutes run on past 60
    // without an hour field, and seconds get two digits. Fractions are cut, not rounded: 62 * 60 +
    // 5.9 s gives 62:05. With neither time set the text is 0:00.
    void runtimeText()
    {
        Tuk tuk;
        QCOMPARE(tuk.getRuntime(), QStringLiteral("0:00"));
        tuk.startTime = GpsTime(2200, 100.0);
        tuk.epoch = GpsTime(2200, 100.0 + 62 * 60 + 5.9);
        QCOMPARE(tuk.getRuntime(), QStringLiteral("62:05"));
        tuk.epoch = GpsTime(2200, 100.0 + 725);
        QCOMPARE(tuk.getRuntime(), QStringLiteral("12:05"));
    }

private:
    static quint32 Accuracy_unused() { return 0x400; }  // carries nothing in a filter entry
};

// Runs on a QCoreApplication, so no display is needed, yet there is an event loop for the timers
// in quietSourceGoesStale. The moc include below is needed because the class with Q_OBJECT is
// declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSolutionModel)
#include "tst_solution_model.moc"
