// libFuzzer target for device replies. The first byte picks a reader, the
// rest is cut at 0xFF bytes into the replies the fake module gives, one per
// request in turn (a reply starting with "!" is a failure with the rest as
// its message). Besides what the sanitizers catch, a reader that takes a
// value must have been given the value's whole text, and a number reader
// must refuse anything but a whole number; a difference calls abort().
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fake_module.h"
#include "kortusystem.h"
#include "wirenumbers.h"

namespace {

// An address of its own on the loopback net: the facade's port is fixed.
const char *const kAddress = "127.0.91.7";

[[noreturn]] void fail(const char *what, const std::string &text)
{
    std::fprintf(stderr, "device_reply_fuzzer: %s: \"%s\" (%zu bytes)\n", what, text.c_str(), text.size());
    std::abort();
}

struct Replies {
    std::mutex lock;
    std::vector<std::string> texts;
    size_t next = 0;
};

Replies &replies()
{
    static Replies r;
    return r;
}

fake::FakeModule &module()
{
    static fake::FakeModule *m = [] {
        auto *fm = new fake::FakeModule(kAddress, KortuSystem::kServicePort);
        if (!fm->start()) {
            std::fprintf(stderr, "device_reply_fuzzer: no fake module on %s: %s\n", kAddress,
                         fm->lastError().c_str());
            std::exit(2);
        }
        fm->setHandler([](const fake::Request &) {
            Replies &r = replies();
            std::lock_guard<std::mutex> guard(r.lock);
            if (r.texts.empty())
                return fake::Reply::ok();
            const std::string &text = r.texts[r.next++ % r.texts.size()];
            if (!text.empty() && text[0] == '!')
                return fake::Reply::fail(text.substr(1));
            return fake::Reply::ok(text);
        });
        return fm;
    }();
    return *m;
}

std::string piece(const std::vector<std::string> &texts, size_t i)
{
    return texts.empty() ? std::string() : texts[i % texts.size()];
}

bool isDigits(const std::string &t, size_t from, bool hex)
{
    if (from >= t.size())
        return false;
    for (size_t i = from; i < t.size(); ++i) {
        const char c = t[i];
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hex && letter))
            return false;
    }
    return true;
}

// The whole-text rules, written out independently of the readers.
bool wholeUnsigned(const std::string &t)
{
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return isDigits(t, 2, true);
    return isDigits(t, 0, false);
}

// Throttling flags: the reply's line end, or blanks, may close the number.
bool wholeUnsignedLine(std::string t)
{
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ' || t.back() == '\t'))
        t.pop_back();
    return wholeUnsigned(t);
}

bool wholeInt(const std::string &t) { return isDigits(t, !t.empty() && t[0] == '-' ? 1 : 0, false); }

bool wholeDecimal(const std::string &t)
{
    const size_t start = !t.empty() && t[0] == '-' ? 1 : 0;
    const size_t point = t.find('.', start);
    if (point == std::string::npos)
        return isDigits(t, start, false);
    return point > start && isDigits(t.substr(0, point), start, false) && isDigits(t, point + 1, false);
}

// A reply as the client hands it on: a failed call's text is no value.
void checkNumbers(const std::string &t)
{
    std::uint64_t u = 0;
    const bool isU = wirenum::readUnsigned(t, std::numeric_limits<std::uint64_t>::max(), u);
    if (isU && !wholeUnsigned(t))
        fail("readUnsigned took a text that is no whole number", t);
    if (isU && isDigits(t, 0, false) && (t.size() == 1 || t[0] != '0') && wirenum::formatUnsigned(u) != t)
        fail("readUnsigned read another number", t);
    std::int32_t i = 0;
    const bool isI = wirenum::readInt32(t, i);
    if (isI && !wholeInt(t))
        fail("readInt32 took a text that is no whole number", t);
    if (isI && t.size() > 1 && t[0] != '0' && t.compare(0, 2, "-0") != 0 && wirenum::formatSigned(i) != t)
        fail("readInt32 read another number", t);
    double d = 0;
    const bool isD = wirenum::readDecimal(t, d);
    if (isD && !wholeDecimal(t))
        fail("readDecimal took a text that is no whole number", t);
    if (isD && d != d)
        fail("readDecimal gave NaN", t);
    // A text that is a whole number in range must be taken.
    if (wholeInt(t) && t.size() < 10 && !isI)
        fail("readInt32 refused a short decimal integer", t);
    if (wholeDecimal(t) && t.size() < 300 && !isD)
        fail("readDecimal refused a decimal number", t);
}

// One reader (a few requests) per input keeps the runs short.
void runReader(int which, KortuSystem &system, const std::vector<std::string> &texts)
{
    switch (which) {
    case 1: {
        CanSolutionConfiguration_t s;
        system.canConfiguration.getSolutionConfiguration(s);
        // Read in the order rateLimit, addressOffset, solutionMask.
        const bool answered = system.canConfiguration.repliesOk();
        if (answered && s.rateLimitKnown && !wholeUnsigned(piece(texts, 0)))
            fail("a rate limit taken from no whole number", piece(texts, 0));
        if (answered && s.addressOffsetKnown && !wholeUnsigned(piece(texts, 1)))
            fail("an address offset taken from no whole number", piece(texts, 1));
        if (answered && s.enabledPacketsKnown && !wholeUnsigned(piece(texts, 2)))
            fail("a solution mask taken from no whole number", piece(texts, 2));
        break;
    }
    case 2: {
        CanBusConfiguration_t b;
        system.canConfiguration.getBusConfiguration(b);
        break;
    }
    case 3: {
        std::string text;
        system.canConfiguration.getCanStatus(text);
        system.canConfiguration.getCanOverview(text);
        break;
    }
    case 4: {
        const int level = system.lteConfiguration.getReception();
        const std::string &t = piece(texts, 0);
        if (level != -1 && (t.empty() || t[0] == '!' || !wholeInt(t)))
            fail("a reception level taken from no whole number", t);
        system.lteConfiguration.getLastStatus();
        break;
    }
    case 5: {
        LteConfiguration_t c;
        system.lteConfiguration.getLteConfiguration(c);
        break;
    }
    case 6: {
        std::vector<WifiScanResult> found;
        system.networkConfiguration.scanWifi(found);
        for (const WifiScanResult &r : found) {
            if (r.ssid.find('\n') != std::string::npos)
                fail("a scanned name holds a line break", r.ssid);
            if (r.quality < -1)
                fail("a quality below -1", r.ssid);
        }
        break;
    }
    case 7: {
        WifiInfo info;
        system.networkConfiguration.getWifiInformation(info);
        EthernetInfo ethernet;
        system.networkConfiguration.getEthernetInformation(ethernet);
        break;
    }
    case 8: {
        std::vector<std::string> names;
        system.tukConfiguration.listDatasetNames(names);
        for (const std::string &n : names) {
            if (n.empty())
                fail("an empty dataset name", n);
        }
        break;
    }
    case 9: {
        try {
            // Property replies, split into their parts.
            TukStreamInfo stream = system.tukConfiguration.getConnectionInfoTukId(1);
            int n = 0;
            stream.satellitesVisible.read(n);
            stream.tukId.read(n);
        } catch (...) {
            // A refused or malformed property reply is reported by an exception.
        }
        TukConfiguration::navigation_mode_t mode{};
        system.tukConfiguration.getNavigationMode(mode);
        break;
    }
    case 10: {
        double celsius = -1000;
        if (system.sysCommands.getPiJunctionTempCelsius(celsius) && !wholeDecimal(piece(texts, 0)))
            fail("a temperature taken from no whole number", piece(texts, 0));
        int flags = -1;
        if (system.sysCommands.getThrottled(flags) && !wholeUnsignedLine(piece(texts, 1)))
            fail("throttling flags taken from no whole number", piece(texts, 1));
        break;
    }
    default:
        break;  // the number readers only
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The clients echo the device's output on standard output; it is noise here.
    if (!std::freopen("/dev/null", "w", stdout))
        return 0;
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    std::vector<std::string> texts(1);
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFF)
            texts.emplace_back();
        else
            texts.back().push_back(char(data[i]));
    }
    for (const std::string &t : texts)
        checkNumbers(t);
    {
        Replies &r = replies();
        std::lock_guard<std::mutex> guard(r.lock);
        r.texts = texts;
        r.next = 0;
    }
    module().clearRequests();
    // The fake keeps a thread per connection until it stops: a restart now
    // and then joins them, so a long run does not pile them up.
    static unsigned runs = 0;
    if (++runs % 64 == 0) {
        module().stop();
        if (!module().start()) {
            std::fprintf(stderr, "device_reply_fuzzer: fake module did not restart: %s\n",
                         module().lastError().c_str());
            std::exit(2);
        }
    }
    KortuSystem system(kAddress);
    runReader(data[0] % 11, system, texts);
    // Every connection of the fake has ended before the next input (and
    // before a leak check looks at what its threads hold).
    module().waitForIdle(5000);
    return 0;
}
