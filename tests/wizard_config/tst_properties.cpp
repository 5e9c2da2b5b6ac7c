// The throwing property protocol of the positioning software and its records.

#include <QtTest>

#include "config_test_support.h"

namespace {

// Runs f and returns the text of the kortu exception it throws, or "" (no throw).
template <typename F>
std::string thrown(F f, bool* callException = nullptr)
{
    try {
        f();
    } catch (const kortu_call_exception& e) {
        if (callException)
            *callException = true;
        return e.message;
    } catch (const kortu_exception& e) {
        return e.message;
    }
    return std::string();
}

}  // namespace

class PropertiesTest : public DeviceTestCase {
    Q_OBJECT

public:
    PropertiesTest() : DeviceTestCase("127.0.33.2") {}

private:
    TukConfiguration& tuk() { return f->system->tukConfiguration; }

private slots:
    void readReply_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("error");  // empty: accepted
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("flag");
        QTest::newRow("plain") << "Navigation.tuk.rate;0;false;5" << "" << "5" << false;
        QTest::newRow("flag") << "Navigation.tuk.rate;0;true;5" << "" << "5" << true;
        QTest::newRow("other index") << "Navigation.tuk.rate;7;false;9" << "" << "9" << false;
        QTest::newRow("empty value") << "Navigation.tuk.rate;0;false;" << "" << "" << false;
        QTest::newRow("value with ;") << "Navigation.tuk.rate;0;false;a;b" << "" << "a" << false;
        QTest::newRow("odd flag") << "Navigation.tuk.rate;0;TRUE;5" << "" << "5" << false;
        QTest::newRow("wrong name") << "Navigation.tuk.upLim;0;false;5" << "Attribute name mismatch" << "" << false;
        QTest::newRow("three fields") << "Navigation.tuk.rate;0;false" << "result format error" << "" << false;
        QTest::newRow("empty flag") << "Navigation.tuk.rate;0;;5" << "result format error" << "" << false;
        QTest::newRow("empty reply") << "" << "result format error" << "" << false;
        QTest::newRow("only separators") << ";;;;" << "result format error" << "" << false;
        QTest::newRow("leading ;") << ";Navigation.tuk.rate;0;false;5" << "" << "5" << false;
    }
    void readReply()
    {
        QFETCH(QString, reply);
        QFETCH(QString, error);
        QFETCH(QString, value);
        QFETCH(bool, flag);
        f->module.scriptOnce("Navigation.TUK.properties", fake::Reply::ok(reply.toStdString()));
        Attribute<int> rate("Navigation.tuk.rate");
        rate.value = "old";
        rate.discourageChange = true;
        StdoutCapture capture;
        const std::string e = thrown([&] { tuk().readAttribute(rate); });
        const std::string printed = capture.finish();
        QCOMPARE(QString::fromStdString(e), error);
        if (error.isEmpty()) {
            QCOMPARE(QString::fromStdString(rate.value), value);
            QCOMPARE(rate.discourageChange, flag);
        } else {
            QCOMPARE(rate.value, std::string("old"));
            QVERIFY(rate.discourageChange);
        }
        QCOMPARE(printed.find("format error: token dump:") != std::string::npos, error == "result format error");
        QCOMPARE(joinedOptions(f->module.lastRequest()), std::string("-get Navigation.tuk.rate -index 0"));
    }

    void failedCommandThrowsCallException()
    {
        f->module.scriptOnce("Navigation.TUK.properties", fake::Reply::fail("busy"));
        Attribute<int> rate("Navigation.tuk.rate");
        bool callException = false;
        const std::string e = thrown([&] { tuk().readAttribute(rate); }, &callException);
        QVERIFY(callException);
        QVERIFY(e.find("busy") != std::string::npos);
        TukConfiguration away(nullptr, "127.0.33.200", 5001);
        callException = false;
        thrown([&] { away.writeAttribute(rate); }, &callException);
        QVERIFY(callException);
    }

    void resetChecksIndexQuietly()
    {
        Attribute<std::string> serial("serialNumber");
        f->module.scriptOnce("Navigation.TUK.properties", fake::Reply::ok("serialNumber;1;false;SN"));
        QCOMPARE(thrown([&] { tuk().resetAttribute(serial, 2); }), std::string("Attribute index mismatch"));
        QVERIFY(serial.value.empty());
        StdoutCapture capture;
        f->module.scriptOnce("Navigation.TUK.properties", fake::Reply::ok("serialNumber;2;false"));
        const std::string e = thrown([&] { tuk().resetAttribute(serial, 2); });
        const std::string printed = capture.finish();
        QCOMPARE(e, std::string("result format error"));
        QVERIFY(printed.find("format error") == std::string::npos);
    }

    void solutionSettingsRoundTrip()
    {
        SolutionSettings s = tuk().getSolutionSettings();
        QCOMPARE(s.rate.value, std::string("5"));
        QVERIFY(s.customerCode.discourageChange);
        s.rate.value = "10";
        s.lowLatency.value = "true";
        s.customerCode.value = "";  // empty values travel unchanged
        f->reset();
        tuk().setSolutionSettings(s);
        const auto ops = f->module.requests();
        QCOMPARE(ops.size(), size_t(9));
        QCOMPARE(ops[2].option("-set"), std::string("Navigation.tuk.rate"));
        QCOMPARE(ops[8].option("-flush"), std::string("true"));
        QCOMPARE(f->device.property("Navigation.tuk.rate").value, std::string("10"));
        QCOMPARE(f->device.property("Navigation.tuk.customerCode").value, std::string(""));
        const SolutionSettings back = tuk().getSolutionSettings();
        QCOMPARE(back.lowLatency.value, std::string("true"));
        QCOMPARE(back.rate.value, std::string("10"));
    }

    void writeStopsAtFirstFailure()
    {
        f->device.setProperty("Navigation.tuk.outputMode", 0, "1");
        SolutionSettings s;
        s.outputMode.value = "2";
        s.rate.value = "20";
        f->device.failKey("Navigation.tuk.rate");
        const int flushes = f->device.state().flushes;
        bool callException = false;
        thrown([&] { tuk().setSolutionSettings(s); }, &callException);
        QVERIFY(callException);
        QCOMPARE(f->module.requestCount(), size_t(3));
        QVERIFY(f->requestsOf("Navigation.TUK.properties").back().option("-set") == "Navigation.tuk.rate");
        // Nothing was flushed: the committed values are untouched.
        QCOMPARE(f->device.property("Navigation.tuk.outputMode").value, std::string("1"));
        QCOMPARE(f->device.state().flushes, flushes);
        f->device.modify([](fake::DeviceState& st) { st.writeCache.clear(); });
    }

    void readStopsAtFirstFailure()
    {
        f->device.failKey("Navigation.tuk.cam.posBody.y");
        bool callException = false;
        thrown([&] { tuk().getGeometrySettings(); }, &callException);
        QVERIFY(callException);
        QCOMPARE(f->module.requestCount(), size_t(5 * 3 + 2));  // rcv1..lps, then cam x and y
    }

    void geometryRoundTrip()
    {
        GeometrySettings g;
        g.rcv1[0].value = "0.125";
        g.lidar[1].value = "-1.5";
        g.odoR[2].value = "3";
        tuk().setGeometrySettings(g);
        QCOMPARE(f->module.requestCount(), size_t(28));
        QCOMPARE(f->device.property("Navigation.tuk.lidar.posBody.y").value, std::string("-1.5"));
        const GeometrySettings back = tuk().getGeometrySettings();
        QCOMPARE(back.rcv1[0].value, std::string("0.125"));
        QCOMPARE(back.odoR[2].getName(), std::string("Navigation.tuk.odoR.posBody.z"));
        QCOMPARE(back.odoR[2].value, std::string("3"));
    }

    void resetReturnsModuleValues()
    {
        f->device.setProperty("Navigation.tuk.inputTimeout", 0, "99");
        const WatchdogSettings w = tuk().resetWatchdogSettings();
        QCOMPARE(w.inputTimeout.value, std::string("10"));
        QCOMPARE(w.inputRetries.value, std::string("3"));
        QCOMPARE(f->device.property("Navigation.tuk.inputTimeout").value, std::string("10"));
        QCOMPARE(f->module.lastRequest().option("-flush"), std::string("true"));

        const CorrectionSettings c = tuk().resetCorrectionSettings();
        QCOMPARE(c.configHistory[2].getName(), std::string("configHistory2"));
    }

    void externalConfigFlag()
    {
        tuk().setUseExternalConfig(true);
        QCOMPARE(joinedOptions(f->module.lastRequest()), std::string("-set externalConfig -value true -index 0"));
        QCOMPARE(f->module.requestCount(), size_t(1));  // no flush
        f->device.setProperty("externalConfig", 0, "true");
        QVERIFY(tuk().isUseExternalConfig());
        f->device.setProperty("externalConfig", 0, "True");
        QVERIFY(!tuk().isUseExternalConfig());
    }

    void streamInfo()
    {
        const TukStreamInfo info = tuk().getConnectionInfoTukId(2);
        const auto requests = f->module.requests();
        QCOMPARE(requests.size(), size_t(10));
        QCOMPARE(requests.front().option("-get"), std::string("serialNumber"));
        for (const auto& r : requests)
            QCOMPARE(r.option("-index"), std::string("2"));
        QCOMPARE(std::string(info.serialNumber), std::string("SN-0002"));
        int visible = 0;
        info.satellitesVisible.read(visible);
        QCOMPARE(visible, 22);
        QCOMPARE(info.getPhysicalId(), 2);

        f->reset();
        const TukStreamInfo third = tuk().getConnectionPhysicalId(3);
        QCOMPARE(third.stream.value, std::string("/dev/ttyRCV3"));
        QCOMPARE(f->module.requestCount(), size_t(30));
    }

    void streamLookupFails()
    {
        for (int s = 1; s <= 3; ++s)
            f->device.setProperty("designator", s, "rcv" + std::to_string(s));
        QCOMPARE(thrown([&] { tuk().getConnectionPhysicalId(7); }),
                 std::string("Could not find stream with phyiscalId=7"));
        QCOMPARE(f->module.requestCount(), size_t(30));

        // A wrong property name in a stream reply ends the lookup at once.
        f->reset();
        f->device.replyForKey("designator", "format;1;false;UBX");
        QCOMPARE(thrown([&] { tuk().getConnectionPhysicalId(1); }), std::string("Attribute name mismatch"));
        QCOMPARE(f->module.requestCount(), size_t(2));
    }

    void physicalId_data()
    {
        QTest::addColumn<QString>("designator");
        QTest::addColumn<int>("id");
        QTest::newRow("two") << "rcv2" << 2;
        QTest::newRow("both") << "rcv12" << 1;
        QTest::newRow("three") << "3" << 3;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("none") << "rover" << -1;
    }
    void physicalId()
    {
        QFETCH(QString, designator);
        QFETCH(int, id);
        TukStreamInfo info;
        info.designator.value = designator.toStdString();
        QCOMPARE(info.getPhysicalId(), id);
    }

    void attributeIntRead_data()
    {
        // Only a whole decimal text is read; anything else leaves the value (99).
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<int>("value");
        QTest::newRow("plain") << "22" << true << 22;
        QTest::newRow("negative") << "-4" << true << -4;
        QTest::newRow("space sign") << "  -4x" << false << 99;
        QTest::newRow("words after") << "7 sats" << false << 99;
        QTest::newRow("not a number") << "n/a" << false << 99;
        QTest::newRow("empty") << "" << false << 99;
    }
    void attributeIntRead()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(int, value);
        CommaLocale comma;
        Attribute<int> a("x");
        a.value = text.toStdString();
        int out = 99;
        QCOMPARE(a.read(out), read);
        QCOMPARE(out, value);
    }

    void correctionPathStaysOffStdout()
    {
        const std::string path = "caster-user:caster-pass@caster.example:2101/MOUNT";
        StdoutCapture capture;
        CorrectionSettings c;
        c.ntripConfig.value = path;
        const std::string setError = thrown([&] { tuk().setCorrectionSettings(c); });
        f->module.scriptOnce("Navigation.TUK.properties", fake::Reply::ok("ntripConfig;0;" + path));
        Attribute<std::string> a("ntripConfig");
        const std::string readError = thrown([&] { tuk().readAttribute(a); });
        const std::string printed = capture.finish();
        QCOMPARE(setError, std::string());
        QCOMPARE(f->device.property("ntripConfig").value, path);
        QCOMPARE(readError, std::string("result format error"));
        QVERIFY(printed.find("format error") != std::string::npos);
        QVERIFY(printed.find("caster-pass") == std::string::npos);
        for (const auto& entry : KortuRequest::getStatisticsSnapshot())
            QVERIFY(entry.command.find("caster-pass") == std::string::npos);
    }
};

QTEST_GUILESS_MAIN(PropertiesTest)
#include "tst_properties.moc"
