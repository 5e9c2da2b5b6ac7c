// CAN solution output and bus settings: what is written reads back.

#include <QtTest>

#include "config_test_support.h"

// Drives the CAN settings of the system object against a fake module and checks both ends: the
// requests and texts that arrive at the fake, and the records that come back. Solution output has
// three keys and the bus six, each sent as its own request, so request counts and key order are
// part of what is checked. Faults are planted first, through f->device by key or through f->module
// as scripted replies, and then one read or write is made. A record that was read also decides
// what a later write may send or put back, so the order of read, change and write matters in those
// tests.
class CanConfigurationTest : public DeviceTestCase {
    Q_OBJECT

public:
    CanConfigurationTest() : DeviceTestCase("127.0.33.4") {}

private:
    // Handed out by reference, so lastWriteStop() and repliesOk() ask the same object that the
    // call before them used.
    CanConfiguration& can() { return f->system->canConfiguration; }

private slots:
    // Each value must have exactly the type of its column, because QtTest checks this at run time:
    // a bare 5 would be an int and not fit the quint64 column. Hence the u suffixes and quint64
    // casts.
    void solutionRoundTrip_data()
    {
        QTest::addColumn<quint32>("rate");
        QTest::addColumn<quint32>("offset");
        QTest::addColumn<quint64>("mask");
        QTest::addColumn<QString>("offsetText");
        QTest::addColumn<QString>("maskText");
        // The offset is padded to 8 hex digits and the mask to 16: 256 is 0x100 and is stored as
        // 0x00000100.
        QTest::newRow("small") << 10u << 256u << quint64(5) << "0x00000100" << "0x0000000000000005";
        // Only bit 31 and bit 63 are set, which would turn negative on a detour through a signed
        // type.
        QTest::newRow("top bits") << 0u << 0x80000000u << quint64(0x8000000000000000ull) << "0x80000000"
                                  << "0x8000000000000000";
        QTest::newRow("all ones") << 0xFFFFFFFFu << 0xFFFFFFFFu << quint64(~0ull) << "0xFFFFFFFF"
                                  << "0xFFFFFFFFFFFFFFFF";
    }
    void solutionRoundTrip()
    {
        QFETCH(quint32, rate);
        QFETCH(quint32, offset);
        QFETCH(quint64, mask);
        QFETCH(QString, offsetText);
        QFETCH(QString, maskText);
        CanSolutionConfiguration_t c{rate, offset, mask};
        // Stays in scope until the end of the test, so the write and the read back both run under
        // it.
        CommaLocale comma;
        QVERIFY(can().setSolutionConfiguration(c));
        const auto s = f->device.state().can;
        QCOMPARE(s.at("rateLimit"), std::to_string(rate));
        QCOMPARE(QString::fromStdString(s.at("addressOffset")), offsetText);
        QCOMPARE(QString::fromStdString(s.at("solutionMask")), maskText);
        // Preset to values that no row uses, so a field the read leaves untouched shows up as a
        // mismatch.
        CanSolutionConfiguration_t back{1, 2, 3};
        QVERIFY(can().getSolutionConfiguration(back));
        QCOMPARE(back.solutionRateLimit, rate);
        QCOMPARE(back.canAddressOffset, offset);
        // The cast gives both sides one type, which QCOMPARE needs; a 64-bit integer type may be
        // unsigned long on one platform and unsigned long long on another.
        QCOMPARE(quint64(back.enabledPackets), mask);
    }

    void busRoundTrip()
    {
        CanBusConfiguration_t c;
        c.busSpeed = 1000000;
        c.terminationEnabled = true;
        c.busMode = 3;
        c.outputEnable = true;
        // Both ids use the upper 32 bits. Cut to 32 bits, the tag 0x1FFFFFFF00000000 would become
        // 0.
        c.idMask = 0xFFFFFFFFFFFFFFFFull;
        c.idTag = 0x1FFFFFFF00000000ull;
        CommaLocale comma;
        QVERIFY(can().setBusConfiguration(c));
        // Fetched before the read back, which sends requests of its own.
        const auto requests = f->module.requests();
        // One request for each key, in the order busSpeed, termination, operatingMode,
        // outputEnable, idMask, idTag. The indexes below rely on that order.
        QCOMPARE(requests.size(), size_t(6));
        QCOMPARE(joinedOptions(requests[0]), std::string("-set busSpeed -value 1000000"));
        QCOMPARE(joinedOptions(requests[1]), std::string("-set termination -value on"));
        QCOMPARE(joinedOptions(requests[3]), std::string("-set outputEnable -value on"));
        QCOMPARE(joinedOptions(requests[5]), std::string("-set idTag -value 0x1FFFFFFF00000000"));
        CanBusConfiguration_t back;
        QVERIFY(can().getBusConfiguration(back));
        QCOMPARE(back.busSpeed, c.busSpeed);
        QVERIFY(back.terminationEnabled);
        QVERIFY(back.outputEnable);
        QVERIFY(!back.bigEndian);
        QCOMPARE(back.busMode, c.busMode);
        QCOMPARE(back.idMask, c.idMask);
        QCOMPARE(back.idTag, c.idTag);

        // Second pass with both switches off. The record back still holds true from the first
        // read, so false can only come from the new reply.
        c.terminationEnabled = false;
        c.outputEnable = false;
        QVERIFY(can().setBusConfiguration(c));
        QVERIFY(can().getBusConfiguration(back));
        QVERIFY(!back.terminationEnabled);
        QVERIFY(!back.outputEnable);
    }

    void switchReplies_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("on");
        QTest::newRow("on") << "on" << true;
        QTest::newRow("true") << "true" << true;
        QTest::newRow("off") << "off" << false;
        // Case counts: only the exact texts "on" and "true" switch on, so "ON" reads as off.
        QTest::newRow("upper") << "ON" << false;
        QTest::newRow("empty") << "" << false;
    }
    void switchReplies()
    {
        QFETCH(QString, reply);
        QFETCH(bool, on);
        f->device.replyForKey("termination", reply.toStdString());
        f->device.replyForKey("outputEnable", reply.toStdString());
        CanBusConfiguration_t b;
        // The read succeeds for each text, even the empty one. An unfamiliar switch text means
        // off, whereas an unfamiliar number text makes the read fail.
        QVERIFY(can().getBusConfiguration(b));
        QCOMPARE(b.terminationEnabled, on);
        QCOMPARE(b.outputEnable, on);
    }

    // A reply is taken only when it is a number of the field's width as a
    // whole; any other leaves that field 0 and not known, and the others read.
    void numberReplies_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<quint64>("value");
        // Decimal digits are decimal, leading zeros or not; hexadecimal only after "0x".
        QTest::newRow("leading zero") << "rateLimit" << "010" << true << quint64(10);
        // 100 rules out both other readings: as octal the text would give 64, as hexadecimal 256.
        QTest::newRow("offset 0100") << "addressOffset" << "0100" << true << quint64(100);
        // The C conversion functions skip leading blanks and accept a plus sign, so they would
        // return 7 here; the row demands a stricter check.
        QTest::newRow("blanks and plus") << "rateLimit" << " +7 " << false << quint64(0);
        QTest::newRow("blank after") << "rateLimit" << "7 " << false << quint64(0);
        QTest::newRow("line end after") << "addressOffset" << "0x1f\n" << false << quint64(0);
        QTest::newRow("hex lower") << "addressOffset" << "0xabc" << true << quint64(0xabc);
        // 2147483648 is one more than a signed 32-bit integer holds, yet it is valid for this
        // unsigned field.
        QTest::newRow("top bit") << "addressOffset" << "0x80000000" << true << quint64(0x80000000u);
        QTest::newRow("trailing text") << "rateLimit" << "12abc" << false << quint64(0);
        // A parser that stops at the first odd character would take this as 1.
        QTest::newRow("exponent") << "rateLimit" << "1e308" << false << quint64(0);
        QTest::newRow("nan") << "addressOffset" << "nan" << false << quint64(0);
        QTest::newRow("decimal") << "addressOffset" << "1.5" << false << quint64(0);
        QTest::newRow("bare 0x") << "addressOffset" << "0x" << false << quint64(0);
        // With automatic base detection the leading 0 would mean octal, where 9 is no digit.
        QTest::newRow("09") << "rateLimit" << "09" << true << quint64(9);
        // 2 to the power of 32, the first value too wide for the field. Truncation would also give
        // 0, so it is the flag and the return value that show the refusal.
        QTest::newRow("33 bits") << "addressOffset" << "0x100000000" << false << quint64(0);
        QTest::newRow("65 bits") << "solutionMask" << "0x10000000000000000" << false << quint64(0);
        // strtoul would accept the sign and wrap the value round to the largest unsigned number.
        QTest::newRow("negative") << "rateLimit" << "-1" << false << quint64(0);
        QTest::newRow("no number") << "rateLimit" << "n/a" << false << quint64(0);
        QTest::newRow("empty") << "solutionMask" << "" << false << quint64(0);
    }
    void numberReplies()
    {
        QFETCH(QString, key);
        QFETCH(QString, reply);
        QFETCH(bool, ok);
        QFETCH(quint64, value);
        // All three keys get good texts first; the override below then spoils or replaces the
        // reply for one key only.
        f->device.modify([](fake::DeviceState& s) {
            s.can["rateLimit"] = "10";
            s.can["addressOffset"] = "0x00000100";
            s.can["solutionMask"] = "0x0000000000000005";
        });
        f->device.replyForKey(key.toStdString(), reply.toStdString());
        // Presets that match neither the rows nor the device, so a refused field must really have
        // been set to 0 and not just left alone.
        CanSolutionConfiguration_t c{111, 222, 333};
        QCOMPARE(can().getSolutionConfiguration(c), ok);
        // Holds in the failing rows too: the device did answer each request, only one text was no
        // number.
        QVERIFY(can().repliesOk());
        // Picks the field that belongs to the row's key. Whatever is not rateLimit or
        // addressOffset falls through to the mask, so a new key in the table needs its own branch
        // here and below.
        const quint64 got = key == "rateLimit" ? c.solutionRateLimit
                          : key == "addressOffset" ? c.canAddressOffset : c.enabledPackets;
        const bool known = key == "rateLimit" ? c.rateLimitKnown
                         : key == "addressOffset" ? c.addressOffsetKnown : c.enabledPacketsKnown;
        QCOMPARE(got, value);
        QCOMPARE(known, ok);
        // The other fields hold the device's values (the fake's 10, 0x100, 5).
        if (key != "rateLimit")
            QVERIFY(c.rateLimitKnown && c.solutionRateLimit == 10u);
        if (key != "addressOffset")
            QVERIFY(c.addressOffsetKnown && c.canAddressOffset == 0x100u);
        if (key != "solutionMask")
            QVERIFY(c.enabledPacketsKnown && c.enabledPackets == 5u);
    }

    // A bus speed with a leading zero is the decimal number, not octal.
    void busSpeedLeadingZero()
    {
        f->device.modify([](fake::DeviceState& s) {
            s.can["busSpeed"] = "0500000";
            // The device's key operatingMode is the record's field busMode.
            s.can["operatingMode"] = "010";
            s.can["idMask"] = "0x0";
            s.can["idTag"] = "0x0";
        });
        CanBusConfiguration_t b;
        QVERIFY(can().getBusConfiguration(b));
        // Read as octal, 0500000 would be 163840 and the mode 010 would be 8.
        QCOMPARE(b.busSpeed, 500000u);
        QCOMPARE(b.busMode, 10u);
    }

    // A value that is no number is never written back: a write of the record
    // read leaves it out, unless the caller sets the field.
    void unknownValuesAreNotWrittenBack_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("reply");
        QTest::newRow("bus speed 1e308") << "busSpeed" << "1e308";
        QTest::newRow("mode nan") << "operatingMode" << "nan";
        QTest::newRow("id mask text") << "idMask" << "all";
        QTest::newRow("offset nan") << "addressOffset" << "nan";
        QTest::newRow("rate inf") << "rateLimit" << "inf";
        // A decimal comma, which must not be taken as 1 or as one and a half.
        QTest::newRow("mask 1,5") << "solutionMask" << "1,5";
        // The leading digits alone would make a plausible speed, but the text as a whole is no
        // number.
        QTest::newRow("speed with unit") << "busSpeed" << "500000 Bit/s";
        QTest::newRow("offset with blank") << "addressOffset" << "0x1f ";
    }
    void unknownValuesAreNotWrittenBack()
    {
        QFETCH(QString, key);
        QFETCH(QString, reply);
        const std::string k = key.toStdString();
        // The row's text is stored last and overwrites the good one, so exactly one field of the
        // record is unknown.
        f->device.modify([&](fake::DeviceState& s) {
            s.can["busSpeed"] = "500000";
            s.can["operatingMode"] = "0";
            s.can["idMask"] = "0x0";
            s.can["addressOffset"] = "0x100";
            s.can["rateLimit"] = "10";
            s.can["solutionMask"] = "0x5";
            s.can[k] = reply.toStdString();
        });
        const bool bus = k == "busSpeed" || k == "operatingMode" || k == "idMask";
        if (bus) {
            CanBusConfiguration_t b;
            QVERIFY(!can().getBusConfiguration(b));
            QVERIFY(can().repliesOk());
            QVERIFY(!(k == "busSpeed" ? b.busSpeedKnown : k == "operatingMode" ? b.busModeKnown : b.idMaskKnown));
            // Only the unreadable field is 0; when another key is the bad one, the speed still
            // arrives as 500000.
            QCOMPARE(b.busSpeed, k == "busSpeed" ? 0u : 500000u);
            // A change in a known field, so that the write has something to show: the termination
            // check further down proves that it took effect.
            b.terminationEnabled = true;
            f->module.clearRequests();
            QVERIFY(can().setBusConfiguration(b));
            // Six bus keys less the unknown one. The solution branch expects two out of three for
            // the same reason.
            QCOMPARE(f->module.requestCount(), size_t(5));
        } else {
            CanSolutionConfiguration_t c;
            QVERIFY(!can().getSolutionConfiguration(c));
            f->module.clearRequests();
            QVERIFY(can().setSolutionConfiguration(c));
            QCOMPARE(f->module.requestCount(), size_t(2));
        }
        for (const auto& r : f->module.requests())
            QVERIFY2(r.option("-set") != k, r.option("-set").c_str());
        // The device keeps its own wording, for instance "1e308", and not the 0 that stands in the
        // record.
        QCOMPARE(QString::fromStdString(f->device.state().can.at(k)), reply);
        if (bus)
            QCOMPARE(f->device.state().can.at("termination"), std::string("on"));

        // Set by the caller, it is written.
        CanSolutionConfiguration_t c;
        // The result is not checked, since it differs by row: false when a solution key holds the
        // bad text, true when a bus key does.
        can().getSolutionConfiguration(c);
        // In the offset rows the read left this flag false and the value 0. The caller now sets
        // both, and 0x2B is stored with eight digits.
        c.addressOffsetKnown = true;
        c.canAddressOffset = 0x2B;
        QVERIFY(can().setSolutionConfiguration(c));
        QCOMPARE(f->device.state().can.at("addressOffset"), std::string("0x0000002B"));
    }

    // The two records treat a failed request differently: a solution read leaves the caller's
    // values in the other fields, while a bus read zeroes them.
    void failedReads()
    {
        f->device.failKey("addressOffset");
        CanSolutionConfiguration_t s{1, 2, 3};
        QVERIFY(!can().getSolutionConfiguration(s));
        // The failing key is the second of three, and the third is still asked for.
        QCOMPARE(f->module.requestCount(), size_t(3));
        QCOMPARE(s.solutionRateLimit, 1u);
        QCOMPARE(quint64(s.enabledPackets), quint64(3));

        // Starts the bus half afresh; otherwise the three requests above would count towards the
        // six expected below.
        f->reset();
        f->device.failKey("idTag");
        CanBusConfiguration_t b;
        b.busSpeed = 5;
        b.outputEnable = true;
        b.idMask = 9;
        QVERIFY(!can().getBusConfiguration(b));
        QCOMPARE(f->module.requestCount(), size_t(6));
        // Only idTag, the last key, failed, yet the fields read before it are cleared as well.
        QCOMPARE(b.busSpeed, 0u);
        QVERIFY(!b.outputEnable);
        QCOMPARE(quint64(b.idMask), quint64(0));

        // A bus speed that does not fit 32 bits: zeroed as well, not truncated.
        f->reset();
        f->device.replyForKey("busSpeed", "4294967296");
        b.busSpeed = 5;
        QVERIFY(!can().getBusConfiguration(b));
        QCOMPARE(b.busSpeed, 0u);
        // Cutting 4294967296 to 32 bits would give 0 too, so the value alone proves nothing; the
        // flag and the false result do.
        QVERIFY(!b.busSpeedKnown);
    }

    // A key the device refuses ends the write there: nothing after it is
    // sent, and what this write sent before it goes back to the texts read.
    void refusedKeyStopsTheWrite_data()
    {
        QTest::addColumn<QString>("refused");
        QTest::addColumn<QStringList>("sets");  // the keys of the -set requests, in order
        QTest::addColumn<QStringList>("putBack");
        QTest::newRow("solution, first key") << "rateLimit" << QStringList{"rateLimit"} << QStringList{};
        // rateLimit is written, addressOffset is refused, and rateLimit is sent a second time with
        // its old text. solutionMask never goes out.
        QTest::newRow("solution, middle key") << "addressOffset"
                                              << QStringList{"rateLimit", "addressOffset", "rateLimit"}
                                              << QStringList{"rateLimit"};
        // Putting back runs in reverse order, addressOffset before rateLimit, while the putBack
        // list names the keys in the order they were written.
        QTest::newRow("solution, last key")
            << "solutionMask"
            << QStringList{"rateLimit", "addressOffset", "solutionMask", "addressOffset", "rateLimit"}
            << QStringList{"rateLimit", "addressOffset"};
        QTest::newRow("bus, first key") << "busSpeed" << QStringList{"busSpeed"} << QStringList{};
        QTest::newRow("bus, middle key")
            << "operatingMode" << QStringList{"busSpeed", "termination", "operatingMode", "termination", "busSpeed"}
            << QStringList{"busSpeed", "termination"};
        // Six keys go out, the sixth is refused and the five before it are undone in reverse,
        // which makes eleven requests.
        QTest::newRow("bus, last key")
            << "idTag"
            << QStringList{"busSpeed", "termination", "operatingMode", "outputEnable", "idMask", "idTag",
                           "idMask", "outputEnable", "operatingMode", "termination", "busSpeed"}
            << QStringList{"busSpeed", "termination", "operatingMode", "outputEnable", "idMask"};
    }
    void refusedKeyStopsTheWrite()
    {
        QFETCH(QString, refused);
        QFETCH(QStringList, sets);
        QFETCH(QStringList, putBack);
        // Texts as a device may word them: they go back as they were read.
        f->device.modify([](fake::DeviceState& st) {
            st.can["rateLimit"] = "5";
            st.can["addressOffset"] = "0x1f";
            st.can["solutionMask"] = "0x8A";
            st.can["busSpeed"] = "500000";
            st.can["termination"] = "true";
            st.can["operatingMode"] = "0";
            st.can["outputEnable"] = "off";
            st.can["idMask"] = "0x0";
            st.can["idTag"] = "0x0";
        });
        // Copied after the texts are set and before any write, as the state the device must return
        // to.
        const auto before = f->device.state().can;
        f->device.refuseWrite(refused.toStdString());
        // The first key sent tells the records apart: bus rows start with busSpeed, solution rows
        // with rateLimit. A new row has to keep to this.
        const bool bus = sets.front().startsWith("b");
        bool written = true;
        if (bus) {
            CanBusConfiguration_t b;
            // This read supplies the old texts. Without it a refused write would have nothing to
            // put back.
            QVERIFY(can().getBusConfiguration(b));
            f->module.clearRequests();
            // Each new value differs from what the device holds, so a key that was not put back
            // would show in the final comparison.
            b.busSpeed = 250000;
            b.terminationEnabled = false;
            b.busMode = 1;
            b.outputEnable = true;
            b.idMask = 0xFF;
            b.idTag = 0x7;
            written = can().setBusConfiguration(b);
        } else {
            CanSolutionConfiguration_t c;
            QVERIFY(can().getSolutionConfiguration(c));
            f->module.clearRequests();
            c.solutionRateLimit = 65;
            c.canAddressOffset = 0x2A;
            c.enabledPackets = 0x38A;
            written = can().setSolutionConfiguration(c);
        }
        QVERIFY(!written);
        QStringList sent;
        for (const fake::Request& r : f->module.requests())
            if (r.hasOption("-set"))
                sent << QString::fromStdString(r.option("-set"));
        QCOMPARE(sent, sets);
        // Compares texts, not meanings: termination must be "true" again, and "on" would fail
        // although it reads the same.
        QCOMPARE(f->device.state().can, before);

        const CanWriteStop& stop = can().lastWriteStop();
        QCOMPARE(QString::fromStdString(stop.key), refused);
        QCOMPARE(QString::fromStdString(stop.reason), refused + " is locked by the device");
        // A refusal is an answer. That sets it apart from a device gone silent, where no putting
        // back is tried.
        QVERIFY(stop.answered);
        QStringList back;
        for (const std::string& k : stop.putBack)
            back << QString::fromStdString(k);
        QCOMPARE(back, putBack);
        QVERIFY(stop.notPutBack.empty());
    }

    // A device that goes silent in the middle is not asked again: what was
    // written before is named as not put back, and nothing more is sent.
    void silentKeyEndsTheWriteAtOnce()
    {
        CanSolutionConfiguration_t c;
        QVERIFY(can().getSolutionConfiguration(c));
        f->module.clearRequests();
        fake::Reply gone;
        // No preamble and an early close: the connection ends without any answer to the request.
        gone.preamble.clear();
        gone.closeBeforeEnd = true;
        // The scripted replies are used up in order: the first accepts rateLimit, the second falls
        // silent on addressOffset.
        f->module.scriptOnce("CAN.config.solution", fake::Reply::ok(""));
        f->module.scriptOnce("CAN.config.solution", gone);
        c.solutionRateLimit = 65;
        QVERIFY(!can().setSolutionConfiguration(c));
        // Just rateLimit and addressOffset. solutionMask is not sent, nor is a request to restore
        // rateLimit.
        QCOMPARE(f->module.requestCount(), size_t(2));
        const CanWriteStop& stop = can().lastWriteStop();
        QCOMPARE(stop.key, std::string("addressOffset"));
        QVERIFY(!stop.answered);
        QVERIFY(stop.putBack.empty());
        QCOMPARE(stop.notPutBack, std::vector<std::string>{"rateLimit"});
    }

    // A record nobody read has nothing to put back: the keys written before
    // the refusal are named as not put back.
    void refusalWithoutReadNamesWhatStayed()
    {
        f->device.refuseWrite("addressOffset");
        // Filled in by hand and never read from the device, so no old texts are known.
        CanSolutionConfiguration_t s{20, 7, 9};
        QVERIFY(!can().setSolutionConfiguration(s));
        QCOMPARE(f->module.requestCount(), size_t(2));
        // The new value stays on the device, which is why rateLimit appears in notPutBack below.
        QCOMPARE(f->device.state().can.at("rateLimit"), std::string("20"));
        const CanWriteStop& stop = can().lastWriteStop();
        QCOMPARE(stop.key, std::string("addressOffset"));
        QVERIFY(stop.putBack.empty());
        QCOMPARE(stop.notPutBack, std::vector<std::string>{"rateLimit"});

        f->reset();
        CanBusConfiguration_t b;
        // With bigEndian set, all six keys still go out and none is refused, yet the write returns
        // false. An empty stop key tells this case from a refusal.
        b.bigEndian = true;
        QVERIFY(!can().setBusConfiguration(b));
        QCOMPARE(f->module.requestCount(), size_t(6));
        QVERIFY(can().lastWriteStop().key.empty());
    }

    void statusTexts()
    {
        std::string text;
        QVERIFY(can().getCanStatus(text));
        QCOMPARE(text, std::string("OK"));
        QVERIFY(can().getCanOverview(text));
        QCOMPARE(text, std::string("ALL OK"));
        QCOMPARE(joinedOptions(f->module.lastRequest()), std::string("-item ALL"));
        f->module.scriptOnce("CAN.getStatus", fake::Reply::fail("bus off"));
        QVERIFY(!can().getCanStatus(text));
        // On failure the text is replaced by the fixed word ERROR; the device's own "bus off" is
        // not passed on.
        QCOMPARE(text, std::string("ERROR"));
    }

    void hexText()
    {
        QCOMPARE(n2hexstr(256, 8), std::string("0x00000100"));
        QCOMPARE(n2hexstr(0xABCDEFull, 16), std::string("0x0000000000ABCDEF"));
        // The second argument is the exact number of digits, not a minimum: 0x1FF cut to two
        // digits keeps the low eight bits, 0xFF. A caller must ask for enough digits for its type.
        QCOMPARE(n2hexstr(0x1FFull, 2), std::string("0xFF"));
    }
};

// Runs the slots without a GUI. The moc file is included below because the Q_OBJECT class is
// defined in this .cpp and not in a header.
QTEST_GUILESS_MAIN(CanConfigurationTest)
#include "tst_canconfiguration.moc"
