// Secrets that the device echoes are masked before they reach standard output,
// also when the echo arrives in pieces that cut a secret in two; the one split
// of a correction-stream path and the secrets it yields.

#include <QtTest>

#include <algorithm>
#include <cstring>

#include "config_test_support.h"
#include "secrets.h"

namespace {

using Secrets = std::vector<std::string>;

secrets::SecretSet setOf(const Secrets& list)
{
    secrets::SecretSet set;
    for (const std::string& s : list)
        set.add(s);
    return set;
}

// What a mask passes on for `text` fed in the given pieces, then finished.
std::string fedInPieces(const Secrets& list, const std::string& text, const std::vector<std::size_t>& cuts,
                        std::size_t* maxHeldBack = nullptr)
{
    const secrets::SecretSet set = setOf(list);
    secrets::StreamMask mask(set);
    std::string out;
    std::size_t from = 0;
    std::size_t fed = 0;
    std::size_t heldBack = 0;
    auto feed = [&](std::size_t to) {
        const std::string piece = mask.feed(text.substr(from, to - from));
        out += piece;
        fed += to - from;
        from = to;
    };
    for (std::size_t cut : cuts) {
        feed(cut);
        // Everything fed is passed on except a tail that could begin a secret.
        const std::string masked = set.mask(text.substr(0, fed));
        if (masked.size() > out.size())
            heldBack = std::max(heldBack, masked.size() - out.size());
    }
    feed(text.size());
    out += mask.finish();
    if (maxHeldBack)
        *maxHeldBack = heldBack;
    return out;
}

}  // namespace

Q_DECLARE_METATYPE(Secrets)

class SecretEchoTest : public DeviceTestCase {
    Q_OBJECT

public:
    SecretEchoTest() : DeviceTestCase("127.0.33.8") {}

private:
    // The device's echo of a command, cut inside the secret into two out events
    // that arrive apart (two reads of the client).
    static fake::Reply splitEcho(const std::string& before, const std::string& secret, const std::string& after)
    {
        const std::size_t half = secret.size() / 2;
        return fake::Reply()
            .add(fake::Event::out(before + secret.substr(0, half)))
            .add(fake::Event::pause(150))
            .add(fake::Event::out(secret.substr(half) + after))
            .add(fake::Event::success(""));
    }

private slots:
    void maskAcrossPieces_data()
    {
        QTest::addColumn<Secrets>("secrets");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one secret in the middle")
            << Secrets{"isp-pass-2718"} << "set isppw=isp-pass-2718 done\n" << "set isppw=**** done\n";
        QTest::newRow("at both ends") << Secrets{"8642"} << "8642 and 8642" << "**** and ****";
        QTest::newRow("two secrets side by side")
            << Secrets{"isp-pass-2718", "8642"} << "isp-pass-27188642\n" << "********\n";
        QTest::newRow("a secret inside a longer one")
            << Secrets{"pass", "user:pass"} << "path user:pass@caster, pass" << "path ****@caster, ****";
        QTest::newRow("near misses pass unchanged")
            << Secrets{"ap-key-31415"} << "ap-key-3141 ap-key-31416 ap-ap-key-31415" << "ap-key-3141 ap-key-31416 ap-****";
        QTest::newRow("repeated first letters") << Secrets{"aaab"} << "aaaaab aaab aa" << "aa**** **** aa";
        // Shorter than four characters: only a word of its own is masked.
        QTest::newRow("short secret as a word")
            << Secrets{"c", "u1"} << "caster refused c: login u1/c (u1x, xu1)"
            << "caster refused ****: login ****/**** (u1x, xu1)";
        QTest::newRow("short secret at both ends") << Secrets{"ab"} << "ab cab abc ab" << "**** cab abc ****";
        QTest::newRow("short secret beside a non-ASCII letter")
            << Secrets{"ab"} << "\u00e9ab ab\u00e9 -ab-" << "\u00e9ab ab\u00e9 -****-";
        QTest::newRow("nothing to mask") << Secrets{"secret"} << "plain echo\n" << "plain echo\n";
        QTest::newRow("empty secret ignored") << Secrets{""} << "text" << "text";
    }
    void maskAcrossPieces()
    {
        QFETCH(Secrets, secrets);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const std::string t = text.toStdString();
        // A held short secret is measured as its mask.
        std::size_t longest = std::strlen(secrets::kMask);
        for (const auto& s : secrets)
            longest = std::max(longest, s.size());

        QCOMPARE(QString::fromStdString(setOf(secrets).mask(t)), expected);
        // Every cut into two pieces, and the text byte by byte.
        for (std::size_t cut = 0; cut <= t.size(); ++cut) {
            std::size_t held = 0;
            QCOMPARE(QString::fromStdString(fedInPieces(secrets, t, {cut}, &held)), expected);
            QVERIFY(held <= longest);
        }
        std::vector<std::size_t> bytes;
        for (std::size_t i = 1; i < t.size(); ++i)
            bytes.push_back(i);
        std::size_t held = 0;
        QCOMPARE(QString::fromStdString(fedInPieces(secrets, t, bytes, &held)), expected);
        QVERIFY(held <= longest);
    }

    // What a log line about a correction path shows: neither the password nor
    // the user name, also when the user name is an e-mail address.
    void correctionPathMasked_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("credentials");
        QTest::newRow("plain user") << "RTCM_User:caster-pw-99@caster.example:2101/ZELVO"
                                    << "RTCM_User:caster-pw-99";
        QTest::newRow("e-mail address as user") << "me@mail.example:pw-31@caster.example:2101/MOUNT"
                                                << "me@mail.example:pw-31";
        QTest::newRow("at signs in user and password") << "me@mail.example:p@w-31@caster.example:2101/M"
                                                       << "me@mail.example:p@w-31";
        QTest::newRow("bracketed IPv6 host") << "me@mail.example:pw-31@[2001:db8::1]:2101/MOUNT"
                                             << "me@mail.example:pw-31";
    }
    void correctionPathMasked()
    {
        QFETCH(QString, path);
        QFETCH(QString, credentials);
        const std::string p = path.toStdString();
        secrets::SecretSet set;
        set.addCorrectionPath(p);
        // The credentials alone, as an echo may quote them, and the whole path.
        const std::string line =
            "ntripConfig now " + p + " (login " + credentials.toStdString() + "@caster)\n";
        const std::string masked = set.mask(line);
        QVERIFY2(masked.find("pw-31") == std::string::npos && masked.find("caster-pw-99") == std::string::npos,
                 masked.c_str());
        QVERIFY2(masked.find("me@mail") == std::string::npos && masked.find("RTCM_User") == std::string::npos,
                 masked.c_str());
        QVERIFY2(masked.find("ntripConfig now ****") == 0, masked.c_str());
    }

    // The parts of a path that are secrets on their own: a device's words may
    // name the password or the user alone. A text without "@" names none.
    void correctionPathParts_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("expected");
        const QString plain = "RTCM_User:caster-pw-99@caster.example:2101/ZELVO";
        QTest::newRow("plain user") << plain
                                    << QStringList{plain, "RTCM_User:caster-pw-99", "RTCM_User", "caster-pw-99"};
        const QString mail = "me@mail.example:p@w:31@caster.example:2101/M";
        QTest::newRow("at signs and colons")
            << mail << QStringList{mail, "me@mail.example:p@w:31", "me@mail.example", "p@w:31"};
        const QString scheme = "ntrip://u7:pw-5@c.example:2101/a://b";
        QTest::newRow("scheme, and one after the at sign") << scheme << QStringList{scheme, "u7:pw-5", "u7", "pw-5"};
        const QString inPassword = "u1:Pw1://Zq9secret@host.example:2101/MP";
        QTest::newRow("scheme mark inside the password")
            << inPassword << QStringList{inPassword, "u1:Pw1://Zq9secret", "u1", "Pw1://Zq9secret"};
        const QString mountAt = "u1:pw-77@host.example:2101/MP@x";
        QTest::newRow("at sign in the mount point, refused")
            << mountAt
            << QStringList{mountAt,   "u1", "pw-77", "u1:pw-77", "pw-77@host.example:2101/MP",
                           "u1:pw-77@host.example:2101/MP"};
        QTest::newRow("user without password") << "u7@c.example:2101/M" << QStringList{"u7@c.example:2101/M", "u7"};
        QTest::newRow("empty password") << "u7:@c.example:2101/M" << QStringList{"u7:@c.example:2101/M", "u7:", "u7"};
        QTest::newRow("empty user") << ":pw-5@c.example:2101/M"
                                    << QStringList{":pw-5@c.example:2101/M", ":pw-5", "pw-5"};
        QTest::newRow("empty user and password") << ":@c.example:2101/M" << QStringList{};
        QTest::newRow("no credentials") << "caster.example:2101/M" << QStringList{};
        QTest::newRow("empty text") << "" << QStringList{};
    }
    void correctionPathParts()
    {
        QFETCH(QString, path);
        QFETCH(QStringList, expected);
        QStringList got;
        secrets::SecretSet set;
        set.addCorrectionPath(path.toStdString());
        for (const secrets::Secret& s : *set.snapshot())
            got << QString::fromStdString(s.text);
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);
    }

    // The one split: what it reads, or the words it refuses a text with.
    void splitPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("problem");  // a part of the words; "" for a path read one way
        QTest::addColumn<QStringList>("parts");  // user, password, host, port, mount point
        QTest::newRow("plain") << "u1:pw@192.168.42.1:2101/MP" << ""
                               << QStringList{"u1", "pw", "192.168.42.1", "2101", "MP"};
        QTest::newRow("e-mail user, password with @ and :")
            << "me@mail.example:p@w:1@c.example:2101/M" << ""
            << QStringList{"me@mail.example", "p@w:1", "c.example", "2101", "M"};
        QTest::newRow("password holding ://")
            << "u1:Pw1://Zq9secret@host:2101/MP" << ""
            << QStringList{"u1", "Pw1://Zq9secret", "host", "2101", "MP"};
        QTest::newRow("bracketed IPv6 host")
            << "u:p@[2001:db8::1]:2101/M" << "" << QStringList{"u", "p", "[2001:db8::1]", "2101", "M"};
        QTest::newRow("mount point holding @")
            << "u1:pw@h.example:2101/MP@x" << "mount point holds \"@\"" << QStringList{};
        QTest::newRow("scheme in front") << "ntrip://u:p@h:2101/M" << "scheme" << QStringList{};
        QTest::newRow("bullets for the password")
            << "u1:\u2022\u2022\u2022@192.168.42.1:2101/MP" << "\u2022" << QStringList{};
        QTest::newRow("no password") << "u1@h:2101/M" << "no password" << QStringList{};
        QTest::newRow("empty password") << "u1:@h:2101/M" << "password is empty" << QStringList{};
        QTest::newRow("port 0") << "u:p@h:0/M" << "port 1 to 65535" << QStringList{};
        QTest::newRow("port too large") << "u:p@h:65536/M" << "port 1 to 65535" << QStringList{};
        QTest::newRow("no mount point") << "u:p@h:2101/" << "host:port/mountpoint" << QStringList{};
        QTest::newRow("line break") << "u:p@h:2101/M\nx=1" << "line break" << QStringList{};
        QTest::newRow("blank at the end") << "u:p@h:2101/M " << "blank" << QStringList{};
        QTest::newRow("bad IPv6") << "u:p@[2001:zz::1]:2101/M" << "host:port/mountpoint" << QStringList{};
    }
    void splitPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, problem);
        QFETCH(QStringList, parts);
        secrets::CorrectionPath p;
        const QString got = QString::fromStdString(secrets::splitCorrectionPath(path.toStdString(), p));
        if (problem.isEmpty()) {
            QCOMPARE(got, QString());
            QCOMPARE((QStringList{QString::fromStdString(p.user), QString::fromStdString(p.password),
                                  QString::fromStdString(p.host), QString::number(p.port),
                                  QString::fromStdString(p.mountPoint)}),
                     parts);
            const std::string text = path.toStdString();
            QCOMPARE(text.substr(p.passwordBegin, p.passwordEnd - p.passwordBegin), p.password);
        } else {
            QVERIFY2(got.contains(problem), qPrintable(got));
        }
    }

    void echoSplitAcrossReads_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("secret");
        QTest::newRow("LTE password") << "isppw" << "isp-pass-2718";
        QTest::newRow("SIM PIN") << "pin" << "8642";
        QTest::newRow("Wi-Fi PSK") << "psk" << "ap-key-31415";
        QTest::newRow("correction path") << "ntrip" << "RTCM_User:caster-pw-99@caster.example:30672/ZELVO";
        QTest::newRow("correction path credentials") << "ntrip-credentials" << "RTCM_User:caster-pw-99";
        QTest::newRow("correction path password alone") << "ntrip-password" << "caster-pw-99";
        QTest::newRow("correction path user alone") << "ntrip-user" << "RTCM_User";
    }
    void echoSplitAcrossReads()
    {
        QFETCH(QString, kind);
        QFETCH(QString, secret);
        const std::string s = secret.toStdString();
        bool ok = false;
        StdoutCapture capture;
        if (kind == "isppw" || kind == "pin") {
            LteConfiguration_t c{"apn.example", "*99#", "someone", "isp-pass-2718", "8642"};
            f->module.scriptOnce("LTE.config", splitEcho("LTE configured: value ", s, " stored\n"));
            ok = f->system->lteConfiguration.setLteConfiguration(c);
        } else if (kind == "psk") {
            f->module.scriptOnce("Network.config", splitEcho("set ap.psk = ", s, " stored\n"));
            ok = f->system->networkConfiguration.setNetworkConfig("WIFI", "ap.psk", s);
        } else {
            const std::string path = "RTCM_User:caster-pw-99@caster.example:30672/ZELVO";
            f->module.scriptOnce("Navigation.TUK.properties", splitEcho("ntripConfig now ", s, " stored\n"));
            Attribute<std::string> a("ntripConfig");
            a.setString(path);
            try {
                f->system->tukConfiguration.writeAttribute(a);
                ok = true;
            } catch (const std::exception&) {
            }
        }
        const std::string printed = capture.finish();
        QVERIFY(ok);
        QVERIFY2(printed.find(" stored") != std::string::npos, printed.c_str());  // the echo itself shows
        QVERIFY2(printed.find("****") != std::string::npos, printed.c_str());
        QVERIFY2(printed.find(s) == std::string::npos, printed.c_str());
    }
};

QTEST_GUILESS_MAIN(SecretEchoTest)
#include "tst_secretecho.moc"
