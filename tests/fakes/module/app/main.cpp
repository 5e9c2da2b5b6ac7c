// fake_module: the fake remote-command service with the stateful fake device
// behind it, and the fake keyword command server beside it on the same
// address, as a program, so the wizard can be run by hand without a module.
//
// By default it plays a module with current software: three receivers that
// stream (through the remote-command service and through the keyword
// server), recordings whose files hold real data (receiver logs, corrections,
// a solution log the KML export can read), a console while the positioning
// software runs, and updates that report their progress. --station plays a
// reference station that calibrates. Other flags select older software and
// the misbehaviours; --help lists them all.
//
// Serves until SIGINT or SIGTERM. Prints one line per request with its
// operation only: the options may carry passwords, PSKs or PINs.

#include "fake_device.h"
#include "fake_keyword_server.h"
#include "fake_module.h"
#include "solution_stream.h"

#include <cerrno>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// Turns the command line into an Options, builds the recordings in memory and loads both into a
// fake device, a keyword server and a remote-command module. Requests to the module pass through
// one handler: it asks the device first, then may replace the reply with a longer-lasting one and
// lays the chosen misbehaviours over it. Meanwhile the main thread polls the keyword server's
// command list, so a run started either way gets its files under a current name. Atomics shared by
// the handler, the open replies and the main loop carry the end of a run, a restart and the
// module's going silent.
constexpr const char* kDefaultAddress = "192.168.42.1";
constexpr unsigned kDefaultPort = 5001;
constexpr unsigned kDefaultKeywordPort = 6010;
constexpr const char* kCurrentSoftware = "5.0.0";
// Below the wizard's gates for the configuration interface (4.3.1) and the
// network interface (4.1.3902).
constexpr const char* kOlderSoftware = "4.1.0";
constexpr int kDefaultCalibrationS = 30;
// Bounds the length of the console reply, which is built whole before it is sent: 3600 s make 3600
// pauses and 3600 epoch lines.
constexpr int kRunConsoleS = 3600;
constexpr int kSolutionLogS = 60;
constexpr double kSolutionRateHz = 5.0;
// Options and device properties count receivers from 1 to 3, while file names, receiverSerial()
// and the keyword server's setup loop count from 0 to 2. Each crossing between the two needs a
// shift by one.
constexpr int kReceiverCount = 3;
// Replaces the default agc of a receiver named by --no-antenna. The monitor messages in the
// recorded logs stay between 3000 and 3049.
constexpr uint16_t kAgcNoAntenna = 7500;
// Becomes the nanosecond part of a timespec in main, 300 * 1000000, so it has to stay below 1000:
// that field must be less than a full second.
constexpr int kWatchMs = 300;
// These names must equal keys of recordedFiles(): main looks them up with at(), which throws on a
// name that is not there. --empty-input also checks its argument against this list.
const char* const kRecordedFiles[] = {"LOGrover0.ubx", "LOGrover1.ubx", "LOGrover2.ubx",
                                      "LOGvrs.osr",    "LOGcan.ubx",    "TUK_solution.bin"};

// The defaults are written out in this text and do not follow the constants above, so a changed
// constant needs its line here changed as well.
const char kHelp[] =
    "usage: fake_module [options]\n"
    "\n"
    "Plays a module (or with --station a reference station) for the wizard: the\n"
    "remote-command service and the keyword command server on one address.\n"
    "\n"
    "  --address A            listen address (default 192.168.42.1, where the wizard dials)\n"
    "  --port P               port of the remote-command service (default 5001)\n"
    "  --keyword-port K       port of the keyword command server (default 6010)\n"
    "  --station              play a reference station: role RTCM, corrections on; it\n"
    "                         calibrates and serves the calibration's raw data\n"
    "  --older-software       maintenance software 4.1.0, below the wizard's version gates:\n"
    "                         it probes the receivers through the keyword server, takes\n"
    "                         the older network interface and cannot hand out its option\n"
    "                         file, so runs go the keyword way (run folder named by the\n"
    "                         start time)\n"
    "  --calibration-seconds S  how long a calibration runs until it ends by itself\n"
    "                         (default 30)\n"
    "  --empty-input NAME     the input behind recording NAME recorded nothing (e.g.\n"
    "                         LOGcan.ubx for a run without a CAN bus): the file is\n"
    "                         empty on the device, through the remote-command service\n"
    "                         and the keyword server alike (repeatable)\n"
    "\n"
    "Misbehaviour of the device:\n"
    "  --fail-update          an update (online or from a file) fails after its first step\n"
    "  --fail-calibrate       the calibration fails after a short while\n"
    "  --fail-command OP      every request of operation OP fails (repeatable)\n"
    "  --fail-key KEY         every read or write of setting or property KEY fails (repeatable)\n"
    "  --refuse-key KEY       every write of setting or property KEY is refused with\n"
    "                         \"KEY is locked by the device\"; reads answer (repeatable)\n"
    "  --refuse-key-after KEY=N  the first N writes of network or CAN setting KEY are\n"
    "                         stored, later ones refused as with --refuse-key (repeatable)\n"
    "  --key-value KEY=TEXT   every read of setting or property KEY answers TEXT, e.g. an\n"
    "                         odd value such as \"4 (of 31)\" (repeatable)\n"
    "  --fail-receiver N      the stream record of receiver N (1-3) cannot be read\n"
    "  --no-antenna N         receiver N (1-3) streams but has no antenna (repeatable)\n"
    "  --throttled FLAGS      the processor reports these throttling flags (1 under-voltage,\n"
    "                         2 frequency capped, 4 throttled; default 0)\n"
    "  --away-after-change N  after a network change or a role install the next N pings\n"
    "                         go unanswered\n"
    "  --away-after-update N  after an update the next N pings go unanswered\n"
    "  --silent-after-start   once a run has started (either way), the module answers nothing\n"
    "                         more, neither its remote-command service nor its keyword server\n"
    "                         (a module that went away during a run)\n"
    "  --slow-file STREAM=MS  the download of recorded stream STREAM (e.g. ARCHIVE,\n"
    "                         LOGrover1.ubx) begins only after MS milliseconds of silence\n"
    "                         (-1: never); other requests answer as usual (repeatable)\n"
    "\n"
    "Misbehaviour of the remote-command service (all replies, or those of --on):\n"
    "  --on OP                limit the reply misbehaviours below to operation OP (repeatable)\n"
    "  --silence MS           stay silent MS milliseconds before answering (-1: never answer)\n"
    "  --split-writes N       write replies in pieces of N bytes\n"
    "  --garbage              bytes that are no event before the first event\n"
    "  --close-early          close the connection before the response ends\n"
    "  --never-end            never end the response (hold the connection)\n"
    "  --stall-after BYTES    send the first BYTES bytes of a reply, then nothing more while\n"
    "                         the connection stays up (e.g. a download that stops mid-file)\n"
    "  --not-accepting        listen, but never accept a connection\n"
    "\n"
    "Misbehaviour of the keyword command server:\n"
    "  --keyword-silent       record commands, answer none\n"
    "  --keyword-close-mid-file  close the connection halfway through a downloaded file\n"
    "  --keyword-success-inside-data  the word SUCCESS inside a file's data\n"
    "  --refuse-recording     from the start of a run on, refuse new connections (the\n"
    "                         download after the stop cannot connect)\n"
    "  --silent-after-sendconfig  never answer the option file's announcement\n"
    "  --stall-after-inner-success MS  pause MS after every SUCCESS inside a file's data\n"
    "  --split-reply-words    reply words in two writes (REA + DY, S + UCCESS)\n"
    "  --close-after-end-word MS  close the connection MS after a file's end word\n"
    "  --keyword-trickle-words MS  send READY and SUCCESS one byte at a time, MS apart\n"
    "  --keyword-read-pace BYTES  a slow upload link: read at most BYTES every 100 ms\n"
    "                         through a small receive window\n"
    "  --keyword-relay-tail MS  after STOP each receiver's relay sends its last bytes (its\n"
    "                         serial-number and UBX-MON-HW messages) MS later\n"
    "\n"
    "  --help                 this text\n";

// Returns the exit status as well as printing, so that parse() can report a problem and leave in
// one statement; main then exits with the 2.
int usage(const char* problem)
{
    std::fprintf(stderr, "fake_module: %s\n(see fake_module --help)\n", problem);
    return 2;
}

// Takes a decimal number that fills the whole text and lies within min and max. strtol reports
// overflow through errno, which it does not reset on success, hence the clearing first. An empty
// text leaves end at text, and "80x" leaves it at the x; both are refused. `value` is written even
// on failure, so callers with a default to keep pass a scratch variable.
bool toNumber(const char* text, long min, long max, long& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= min && value <= max;
}

// The numbers are long because toNumber() fills a long; main narrows them where it hands them on,
// relying on the ranges parse() has checked. The defaults describe a device and servers without
// faults.
struct Options {
    std::string address = kDefaultAddress;
    long port = kDefaultPort;
    long keywordPort = kDefaultKeywordPort;
    bool station = false;
    bool olderSoftware = false;
    long calibrationS = kDefaultCalibrationS;
    std::set<std::string> emptyInputs;
    bool failUpdate = false;
    bool failCalibrate = false;
    std::vector<std::string> failCommands;
    std::vector<std::string> failKeys;
    std::vector<std::string> refuseKeys;
    std::vector<std::pair<std::string, long>> refuseKeysAfter;
    std::vector<std::pair<std::string, std::string>> keyValues;
    // 0 stands for no receiver, as they count from 1. This is a single value, so a repeated
    // --fail-receiver replaces the earlier one, unlike --no-antenna, which collects.
    long failReceiver = 0;
    std::set<long> noAntenna;
    std::string throttled = "0";
    long awayAfterChange = 0;
    long awayAfterUpdate = 0;
    bool silentAfterStart = false;
    std::map<std::string, long> slowFiles;
    std::set<std::string> misbehaveOn;
    long silenceMs = 0;
    long splitWrites = 0;
    bool garbage = false;
    bool closeEarly = false;
    bool neverEnd = false;
    long stallAfterBytes = 0;
    bool notAccepting = false;
    bool keywordSilent = false;
    bool keywordCloseMidFile = false;
    bool keywordSuccessInsideData = false;
    bool refuseRecording = false;
    bool silentAfterSendConfig = false;
    long stallAfterInnerSuccessMs = 0;
    bool splitReplyWords = false;
    // -1 means off here and in relayTailMs, because 0 is a delay the command line accepts for
    // both.
    long closeAfterEndWordMs = -1;
    long trickleWordsMs = 0;
    long readPaceBytes = 0;
    long relayTailMs = -1;
};

// Parses argv into `o`; returns -1 to go on, otherwise the exit code.
int parse(int argc, char** argv, Options& o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Looked at but not yet consumed: the two helpers below step over it only when they accept
        // it, and options without a value leave it for the next turn. It is null after the last
        // argument.
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        long n = 0;
        // Reads into the scratch n first, so a refused value leaves both the option and the
        // position in argv as they were.
        auto number = [&](long min, long max, long& into) {
            if (!value || !toNumber(value, min, max, n))
                return false;
            into = n;
            ++i;
            return true;
        };
        auto text = [&](std::string& into) {
            if (!value)
                return false;
            into = value;
            ++i;
            return true;
        };
        std::string s;
        if (a == "--help" || a == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (a == "--address") {
            if (!text(o.address))
                return usage("--address needs an IPv4 address");
        } else if (a == "--port") {
            if (!number(1, 65535, o.port))
                return usage("--port needs a port number");
        } else if (a == "--keyword-port") {
            if (!number(1, 65535, o.keywordPort))
                return usage("--keyword-port needs a port number");
        } else if (a == "--station") {
            o.station = true;
        } else if (a == "--older-software") {
            o.olderSoftware = true;
        } else if (a == "--calibration-seconds") {
            if (!number(1, 24 * 3600, o.calibrationS))
                return usage("--calibration-seconds needs a number of seconds");
        } else if (a == "--empty-input") {
            // Stays false for a missing value as well as for an unknown name, so one message
            // covers both. Refusing unknown names here also keeps main from adding a new entry
            // when it empties the file.
            bool known = false;
            if (text(s))
                for (const char* name : kRecordedFiles)
                    known = known || s == name;
            if (!known)
                return usage("--empty-input needs a recording: LOGrover0.ubx, LOGrover1.ubx, LOGrover2.ubx, "
                             "LOGvrs.osr, LOGcan.ubx or TUK_solution.bin");
            o.emptyInputs.insert(s);
        } else if (a == "--fail-update") {
            o.failUpdate = true;
        } else if (a == "--fail-calibrate") {
            o.failCalibrate = true;
        } else if (a == "--fail-command") {
            if (!text(s))
                return usage("--fail-command needs an operation");
            o.failCommands.push_back(s);
        } else if (a == "--fail-key") {
            if (!text(s))
                return usage("--fail-key needs a key");
            o.failKeys.push_back(s);
        } else if (a == "--refuse-key") {
            if (!text(s))
                return usage("--refuse-key needs a key");
            o.refuseKeys.push_back(s);
        } else if (a == "--refuse-key-after") {
            // Splits at the first '='. strtol runs only if there is one, and the npos test comes
            // first in the condition, so *end is not read while end is null. "mtu=2" gives eq 3
            // and taken 2, while "mtu=" is refused by the size test. A number too big for long
            // comes back as the largest or smallest long and fails the range test, so errno needs
            // no look.
            const auto eq = text(s) ? s.find('=') : std::string::npos;
            char* end = nullptr;
            const long taken = eq == std::string::npos ? -1 : std::strtol(s.c_str() + eq + 1, &end, 10);
            if (eq == std::string::npos || eq == 0 || eq + 1 == s.size() || *end != '\0' || taken < 0 ||
                taken > 1000000)
                return usage("--refuse-key-after needs KEY=N");
            o.refuseKeysAfter.emplace_back(s.substr(0, eq), taken);
        } else if (a == "--key-value") {
            // The key must not be empty but the text may be. Only the first '=' divides, so
            // "name=a=b" answers "a=b" for name.
            const auto eq = text(s) ? s.find('=') : std::string::npos;
            if (eq == std::string::npos || eq == 0)
                return usage("--key-value needs KEY=TEXT");
            o.keyValues.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else if (a == "--fail-receiver") {
            if (!number(1, kReceiverCount, o.failReceiver))
                return usage("--fail-receiver needs a receiver 1 to 3");
        } else if (a == "--no-antenna") {
            long r = 0;
            if (!number(1, kReceiverCount, r))
                return usage("--no-antenna needs a receiver 1 to 3");
            o.noAntenna.insert(r);
        } else if (a == "--throttled") {
            long flags = 0;
            if (!number(0, 0xFFFF, flags))
                return usage("--throttled needs a number");
            // Goes through a number and back, so the device reports plain decimal digits: "007"
            // becomes "7".
            o.throttled = std::to_string(flags);
        } else if (a == "--away-after-change") {
            if (!number(0, 1000, o.awayAfterChange))
                return usage("--away-after-change needs a count");
        } else if (a == "--away-after-update") {
            if (!number(0, 1000, o.awayAfterUpdate))
                return usage("--away-after-update needs a count");
        } else if (a == "--silent-after-start") {
            o.silentAfterStart = true;
        } else if (a == "--slow-file") {
            const auto eq = text(s) ? s.find('=') : std::string::npos;
            char* end = nullptr;
            // -2 marks a missing '=' and lies outside the accepted range, where -1 already means
            // that the download does not begin at all.
            const long ms = eq == std::string::npos ? -2 : std::strtol(s.c_str() + eq + 1, &end, 10);
            if (eq == std::string::npos || eq == 0 || eq + 1 == s.size() || *end != '\0' || ms < -1 ||
                ms > 3600 * 1000)
                return usage("--slow-file needs STREAM=MS (-1: never)");
            // Assignment rather than insertion: if a stream is named twice, the later delay
            // counts.
            o.slowFiles[s.substr(0, eq)] = ms;
        } else if (a == "--on") {
            if (!text(s))
                return usage("--on needs an operation");
            o.misbehaveOn.insert(s);
        } else if (a == "--silence") {
            if (!number(-1, 3600 * 1000, o.silenceMs))
                return usage("--silence needs milliseconds (-1: never answer)");
        } else if (a == "--split-writes") {
            if (!number(1, 1 << 20, o.splitWrites))
                return usage("--split-writes needs a number of bytes");
        } else if (a == "--garbage") {
            o.garbage = true;
        } else if (a == "--close-early") {
            o.closeEarly = true;
        } else if (a == "--never-end") {
            o.neverEnd = true;
        } else if (a == "--stall-after") {
            if (!number(1, 1L << 40, o.stallAfterBytes))
                return usage("--stall-after needs a number of bytes");
        } else if (a == "--not-accepting") {
            o.notAccepting = true;
        } else if (a == "--keyword-silent") {
            o.keywordSilent = true;
        } else if (a == "--keyword-close-mid-file") {
            o.keywordCloseMidFile = true;
        } else if (a == "--keyword-success-inside-data") {
            o.keywordSuccessInsideData = true;
        } else if (a == "--refuse-recording") {
            o.refuseRecording = true;
        } else if (a == "--silent-after-sendconfig") {
            o.silentAfterSendConfig = true;
        } else if (a == "--stall-after-inner-success") {
            if (!number(0, 3600 * 1000, o.stallAfterInnerSuccessMs))
                return usage("--stall-after-inner-success needs milliseconds");
        } else if (a == "--split-reply-words") {
            o.splitReplyWords = true;
        } else if (a == "--close-after-end-word") {
            if (!number(0, 3600 * 1000, o.closeAfterEndWordMs))
                return usage("--close-after-end-word needs milliseconds");
        } else if (a == "--keyword-trickle-words") {
            if (!number(1, 3600 * 1000, o.trickleWordsMs))
                return usage("--keyword-trickle-words needs milliseconds");
        } else if (a == "--keyword-read-pace") {
            if (!number(1, 1 << 20, o.readPaceBytes))
                return usage("--keyword-read-pace needs a number of bytes");
        } else if (a == "--keyword-relay-tail") {
            if (!number(0, 60 * 1000, o.relayTailMs))
                return usage("--keyword-relay-tail needs milliseconds");
        } else {
            // The joined string is a temporary that lives until the whole return expression is
            // done, so its c_str() stays valid while usage() prints it.
            return usage(("unknown option " + a).c_str());
        }
    }
    // Not 0, because --help ends the program with 0.
    return -1;
}

// --- what the recordings hold -------------------------------------------------

std::string receiverSerial(int receiver)
{
    // The explicit length is needed: the literal holds a zero byte, and without the 11 the string
    // would stop after ten bytes and serial[10] would be past its contents. The last byte takes
    // the receiver's number, so the serials of receivers 0 to 2 differ in that byte alone.
    std::string serial("\x0A\x1B\x2C\x3D\x4E\x5F\x60\x71\x82\x93\x00", 11);
    serial[10] = char(receiver);
    return serial;
}

// A receiver's raw log: its serial-number message and monitor messages.
std::string receiverLog(int receiver)
{
    std::string log;
    // The monitor value climbs from 3000 to 3049 and starts over, four times in 200 rounds.
    for (int i = 0; i < 200; ++i)
        log += fake::ubxSerialMessage(receiverSerial(receiver)) + fake::ubxMonHwMessage(uint16_t(3000 + i % 50));
    return log;
}

// Works bit by bit, highest bit first, from a start value of 0 and without a final inversion,
// unlike crc32() below. A byte enters at bits 16 to 23. After a shift, bit 24 shows that a one has
// left the 24-bit range; the polynomial has that bit set too, so the XOR clears it again.
uint32_t crc24q(const std::string& bytes)
{
    uint32_t crc = 0;
    for (unsigned char b : bytes) {
        crc ^= uint32_t(b) << 16;
        for (int k = 0; k < 8; ++k) {
            crc <<= 1;
            if (crc & 0x1000000)
                crc ^= 0x1864CFB;
        }
    }
    return crc & 0xFFFFFF;
}

// RTCM 3 frames (preamble, 10-bit length, message, CRC-24Q) as a correction
// service sends them: station position 1005, then observations.
std::string correctionsLog()
{
    std::string log;
    for (int i = 0; i < 300; ++i) {
        // Frames 0, 10, 20 and so on are of type 1005, which makes 30 of the 300; the other 270
        // are 1077.
        const int type = i % 10 == 0 ? 1005 : 1077;
        std::string message(type == 1005 ? 19 : 120, '\0');
        // The 12-bit message number fills the first byte and the upper half of the second: 1005 is
        // 0x3ED and gives 3E D0, 1077 is 0x435 and gives 43 50. The filling loop starts at byte 2
        // to leave it intact.
        message[0] = char(type >> 4);
        message[1] = char((type & 0xF) << 4);
        for (size_t k = 2; k < message.size(); ++k)
            message[k] = char((i * 31 + int(k) * 7) & 0xFF);
        std::string frame;
        frame += char(0xD3);
        // The length counts the message alone, without preamble and checksum: 120 bytes give 00
        // 78. The mask keeps the six bits above the 10-bit length zero.
        frame += char((message.size() >> 8) & 0x03);
        frame += char(message.size() & 0xFF);
        frame += message;
        // Has to be taken while the frame holds preamble, length and message but no checksum bytes
        // yet. It is appended highest byte first, which makes a 1005 frame 3 + 19 + 3 = 25 bytes
        // long.
        const uint32_t crc = crc24q(frame);
        frame += char(crc >> 16);
        frame += char(crc >> 8);
        frame += char(crc);
        log += frame;
    }
    return log;
}

// Wheel ticks from the vehicle bus as UBX sensor measurements (ESF-MEAS).
std::string canLog()
{
    std::string log;
    for (int i = 0; i < 300; ++i) {
        // Bytes 0 to 3 hold a number growing by 200 per message, lowest byte first: i = 2 gives
        // 400, stored as 90 01 00 00.
        std::string payload(16, '\0');
        for (int k = 0; k < 4; ++k)
            payload[size_t(k)] = char((i * 200) >> (8 * k));
        // The two measurement words start at bytes 8 and 12. Just their low bytes are set, so the
        // counts wrap at 256, the second one three times as fast as the first.
        payload[8] = char(i & 0xFF);
        payload[12] = char((i * 3) & 0xFF);
        log += fake::ubxFrame(0x10, 0x02, payload);
    }
    return log;
}

// The recording is binary, so the copy passes its size; built from the pointer alone, the string
// would end at the first zero byte.
std::string solutionLog()
{
    solstream::RecordingOptions options;
    options.scene.track = solstream::TrackShape::Circle;
    options.scene.satellitesInUse = true;
    options.scene.status |= 0x2;  // a GNSS update every epoch: the KML export's points
    options.durationS = kSolutionLogS;
    options.rateHz = kSolutionRateHz;
    options.withBaroOdo = true;
    const QByteArray bytes = solstream::recording(options);
    return std::string(bytes.constData(), size_t(bytes.size()));
}

// The checksum that zip entries carry, worked lowest bit first. 0u - (crc & 1u) is all ones when
// the low bit is set and 0 otherwise, so it applies the polynomial without a branch. Empty input
// gives ~0xFFFFFFFF = 0, which suits an entry emptied by --empty-input.
uint32_t crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Appends the lowest `bytes` bytes of value, lowest first, and drops anything above them.
// 0x04034b50 with 4 bytes becomes 50 4B 03 04. More than 4 would shift a 32-bit value by its full
// width, which is undefined.
void putLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
}

// A zip archive of `files` with stored (uncompressed) entries, as the
// module's dataset archive: any unzip tool opens it.
std::string zipArchive(const std::map<std::string, std::string>& files)
{
    // The DOS date counts years from 1980 in bits 9 and up, then the month in four bits and the
    // day in five: 46, 1 and 1 give 0x5C21. A fixed date keeps the archive's bytes the same from
    // one start to the next.
    constexpr uint32_t kDosDate = (46u << 9) | (1u << 5) | 1u;  // 2026-01-01, 00:00
    // Entries and their directory records grow side by side, because the directory may follow only
    // after the last entry yet needs the offset of every one.
    std::string archive;
    std::string directory;
    for (const auto& f : files) {
        // Taken before the entry is appended, since the directory must point at the start of its
        // local header. The first entry is at 0; the second begins after 30 header bytes, the
        // first one's name and its content.
        const uint32_t offset = uint32_t(archive.size());
        const uint32_t crc = crc32(f.second);
        const uint32_t size = uint32_t(f.second.size());
        // The 26 bytes that the local header and the directory record have in common, in the same
        // order. The record puts its "made by" field in front and its own fields behind, so a
        // change to this block alters both.
        std::string common;
        putLe(common, 10, 2);        // version needed: 1.0
        putLe(common, 0, 2);         // flags
        putLe(common, 0, 2);         // method: stored
        putLe(common, 0, 2);         // time
        putLe(common, kDosDate, 2);  // date
        putLe(common, crc, 4);
        putLe(common, size, 4);      // compressed size
        putLe(common, size, 4);      // size
        putLe(common, uint32_t(f.first.size()), 2);
        putLe(common, 0, 2);         // extra field length
        putLe(archive, 0x04034b50u, 4);
        archive += common + f.first + f.second;
        putLe(directory, 0x02014b50u, 4);
        putLe(directory, 10, 2);     // made by
        directory += common;
        putLe(directory, 0, 2);      // comment length
        putLe(directory, 0, 2);      // disk
        putLe(directory, 0, 2);      // internal attributes
        putLe(directory, 0, 4);      // external attributes
        putLe(directory, offset, 4);
        directory += f.first;
    }
    // Must be read before the directory is appended: the end record gives the place where the
    // directory starts, not where it ends.
    const uint32_t directoryOffset = uint32_t(archive.size());
    archive += directory;
    putLe(archive, 0x06054b50u, 4);
    putLe(archive, 0, 2);  // this disk
    putLe(archive, 0, 2);  // disk with the directory
    // The count appears twice, once for this disk and once for the whole archive; with a single
    // disk they are equal.
    putLe(archive, uint32_t(files.size()), 2);
    putLe(archive, uint32_t(files.size()), 2);
    putLe(archive, uint32_t(directory.size()), 4);
    putLe(archive, directoryOffset, 4);
    putLe(archive, 0, 2);  // comment length
    return archive;
}

// Built once at start. main empties the chosen inputs in this map before it copies the contents to
// the device and the keyword server.
std::map<std::string, std::string> recordedFiles()
{
    std::map<std::string, std::string> files;
    for (int r = 0; r < kReceiverCount; ++r)
        files["LOGrover" + std::to_string(r) + ".ubx"] = receiverLog(r);
    files["LOGvrs.osr"] = correctionsLog();
    files["LOGcan.ubx"] = canLog();
    files["TUK_solution.bin"] = solutionLog();
    return files;
}

// The wizard names a run by its local start time to the minute.
std::string runStamp(std::time_t at)
{
    // Seconds are left out of the name, so 09:30:05 and 09:30:59 both end in _0930. The 13
    // characters and the closing zero fit well into the buffer.
    std::tm local {};
    localtime_r(&at, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M", &local);
    return text;
}

// --- replies that take the time a device takes ---------------------------------

// The positioning software's console until it is stopped (`running` false).
fake::Reply console(int seconds, const std::atomic<bool>& running)
{
    // The whole hour is laid out as events in advance, and endWhen is what allows an earlier end.
    // It holds a reference, so the atomic must outlive the reply; main owns it. If nobody stops
    // the run, the closing success event ends the console after `seconds`.
    fake::Reply r;
    r.endWhen = [&running] { return !running; };
    r.add(fake::Event::out("TUK started: 3 receivers, corrections connected\n"));
    for (int s = 1; s <= seconds; ++s) {
        r.add(fake::Event::pause(1000));
        // Counts five epochs per second, so the line after three seconds reads epoch 15.
        r.add(fake::Event::out("epoch " + std::to_string(s * 5) + ": RTK fixed, heading fixed, 18 satellites in use\n"));
    }
    r.add(fake::Event::success("detached"));
    return r;
}

// A calibration that ends by itself after `seconds`, or when the station's
// services restart (`restarts` grows).
fake::Reply calibration(const fake::Request& request, int seconds, bool fail, const std::atomic<int>& restarts)
{
    // Shown in the text only. How long the calibration lasts comes from `seconds`, whatever number
    // of epochs was asked for.
    const std::string epochs = request.option("-epochs", "360");
    fake::Reply r;
    // Remembers the count at the start, so earlier restarts do not end this calibration: begun at
    // 2, it ends once the counter reads 3. A counter needs no resetting, as a flag would. The
    // remembered value is captured by copy, the counter by reference.
    const int restartsBefore = restarts;
    r.endWhen = [&restarts, restartsBefore] { return restarts != restartsBefore; };
    r.add(fake::Event::out("Calibration of the station position: " + epochs + " epochs, noise " +
                           request.option("-noise") + ", fixed " + request.option("-fix") + "\n"));
    if (fail) {
        r.add(fake::Event::pause(2000));
        r.add(fake::Event::err("no corrections received\n"));
        r.add(fake::Event::failure("calibration failed"));
        return r;
    }
    for (int s = 1; s <= seconds; ++s) {
        r.add(fake::Event::pause(1000));
        // Sigma shrinks as 0.5 / s and is cut to five characters, not rounded: second 1 shows
        // 0.500 and second 3 shows 0.166.
        r.add(fake::Event::out("epoch " + std::to_string(s) + " of " + std::to_string(seconds) +
                               ": position 48.1371540 11.5761240 520.012 m, sigma " +
                               std::to_string(0.5 / s).substr(0, 5) + " m\n"));
    }
    r.add(fake::Event::out("Calibrated position: 48.1371540 11.5761240 520.012 m\n"));
    r.add(fake::Event::success("calibrated"));
    return r;
}

// Stretches the device's finished reply over time, or replaces it with a failing one. The
// operation's name matters only for the first line of a failure.
fake::Reply update(const std::string& operation, fake::Reply fromDevice, bool fail)
{
    if (fail) {
        fake::Reply r;
        r.add(fake::Event::out(operation == "SYS.update" ? "Downloading\n" : "Checking package\n"));
        r.add(fake::Event::pause(1500));
        r.add(fake::Event::err("update server not reachable\n"));
        r.add(fake::Event::failure("update failed"));
        return r;
    }
    // The device's own steps, a moment apart.
    fake::Reply r;
    // A pause goes in front of every output event and no other, so a reply of three output lines
    // and a success takes 2.1 s. Only the events are carried over; the other settings of the new
    // reply start from their defaults.
    for (const fake::Event& e : fromDevice.events) {
        if (e.kind == fake::Event::Kind::Out)
            r.add(fake::Event::pause(700));
        r.add(e);
    }
    return r;
}

// Without any --on the misbehaviours apply to every operation: --garbage alone touches all
// replies, while adding --on SYS.update limits it to that one.
bool misbehaves(const Options& o, const std::string& operation)
{
    return o.misbehaveOn.empty() || o.misbehaveOn.count(operation);
}

}  // namespace

int main(int argc, char** argv)
{
    Options o;
    const int parsed = parse(argc, argv, o);
    // 0 has to leave here too: it is the result of --help, and -1 is the value that lets the
    // program go on.
    if (parsed >= 0)
        return parsed;

    // Block the stop signals before any thread starts, so that every thread
    // inherits the mask and only sigtimedwait below receives them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    std::map<std::string, std::string> files = recordedFiles();
    // Done before the copies and the archive below are made, so both ways of fetching see the same
    // empty file. Afterwards the map is only read, from the main thread and from the handler.
    for (const std::string& name : o.emptyInputs)
        files[name].clear();

    fake::FakeDevice device;
    if (o.station)
        device.makeStation();
    device.modify([&](fake::DeviceState& s) {
        const std::string version = o.olderSoftware ? kOlderSoftware : kCurrentSoftware;
        s.versions["MAINTENANCE_TOOL"] = version;
        s.versions[""] = version;
        // The assignment replaces the device's whole stream map, so ARCHIVE has to be added after
        // it. That entry goes into the device's map alone and not into `files`.
        s.recordedStreams = files;
        // A small real archive: the vehicle bus log and the corrections.
        s.recordedStreams["ARCHIVE"] =
            zipArchive({{"LOGcan.ubx", files.at("LOGcan.ubx")}, {"LOGvrs.osr", files.at("LOGvrs.osr")}});
        s.throttled = o.throttled;
        s.silentPingsAfterChange = int(o.awayAfterChange);
        s.silentPingsAfterUpdate = int(o.awayAfterUpdate);
    });
    for (int r = 1; r <= kReceiverCount; ++r) {
        // The receivers the wizard reads on the newer way; the serial as the
        // keyword server's relay gives it.
        static const char kHex[] = "0123456789abcdef";
        std::string hex;
        // The bytes must be unsigned: 0x82 >> 4 is then 8, whereas a signed char would be negative
        // and index in front of the table. The 11 bytes become 22 digits.
        for (unsigned char b : receiverSerial(r - 1)) {
            hex += kHex[b >> 4];
            hex += kHex[b & 15];
        }
        device.setProperty("serialNumber", r, hex);
        // The same fault is set a second time for the keyword server below, through the agc value.
        // The two must stay in step, or the receiver would look different depending on how it is
        // read.
        if (o.noAntenna.count(r)) {
            device.setProperty("antennaStatus", r, "OPEN");
            device.setProperty("satellitesVisible", r, "0");
        }
    }
    // Older software cannot hand out its own option file: the wizard sends
    // one over the keyword server and takes the keyword way for the run.
    if (o.olderSoftware)
        device.failCommand("Navigation.TUK.config.get");
    for (const std::string& op : o.failCommands)
        device.failCommand(op);
    for (const std::string& key : o.failKeys)
        device.failKey(key);
    for (const std::string& key : o.refuseKeys)
        device.refuseWrite(key);
    for (const auto& [key, taken] : o.refuseKeysAfter)
        device.refuseWriteAfter(key, int(taken));
    for (const auto& kv : o.keyValues)
        device.replyForKey(kv.first, kv.second);
    if (o.failReceiver)
        device.failPropertyIndex(int(o.failReceiver));

    fake::FakeKeywordServer keyword(o.address, uint16_t(o.keywordPort));
    for (int r = 0; r < kReceiverCount; ++r) {
        fake::FakeReceiver receiver;
        receiver.serial = receiverSerial(r);
        // r counts from 0 in this loop, the option's numbers from 1.
        if (o.noAntenna.count(r + 1))
            receiver.agc = kAgcNoAntenna;
        if (o.relayTailMs >= 0) {
            // Uses receiver.agc, so it must follow the antenna setting above; otherwise the late
            // bytes would report a receiver with an antenna.
            receiver.afterStop =
                fake::ubxSerialMessage(receiver.serial) + fake::ubxMonHwMessage(receiver.agc);
            receiver.afterStopDelayMs = int(o.relayTailMs);
        }
        // Receivers 0 to 2 are registered under ports 4001 to 4003.
        keyword.setReceiver("127.0.0.1:" + std::to_string(4001 + r), receiver);
    }
    keyword.setSilent(o.keywordSilent);
    keyword.setCloseMidFile(o.keywordCloseMidFile);
    keyword.setSuccessInsideData(o.keywordSuccessInsideData);
    keyword.setRefuseRecording(o.refuseRecording);
    keyword.setSilentAfterSendConfig(o.silentAfterSendConfig);
    keyword.setStallAfterInnerSuccessMs(int(o.stallAfterInnerSuccessMs));
    keyword.setSplitReplyWords(o.splitReplyWords);
    keyword.setCloseAfterEndWordMs(int(o.closeAfterEndWordMs));
    keyword.setTrickleWordsMs(int(o.trickleWordsMs));
    // Set only on request, as 0 bytes stands for no limit in the options. A value of 500 means 500
    // bytes every 100 ms, or about 5000 a second.
    if (o.readPaceBytes > 0)
        keyword.setReadPace(size_t(o.readPaceBytes), 100);

    // A run's raw data are fetched by the run's name, which the wizard makes
    // from its start time: when a run starts, its files are put under the
    // names of this minute and the one before.
    auto serveRunFiles = [&] {
        // The clock is read once for both names. A client that names its run at 09:59:59 is still
        // served when this executes at 10:00:00, because the folder for 09:59 is filled as well.
        // It is called from the handler and from the main thread.
        const std::time_t now = std::time(nullptr);
        for (std::time_t at : {now, now - 60})
            for (const char* name : kRecordedFiles)
                keyword.setFile("output_data/" + runStamp(at) + "/" + name, files.at(name));
    };

    fake::FakeModule module(o.address, uint16_t(o.port));
    module.setAccepting(!o.notAccepting);
    const fake::Handler deviceHandler = device.handler();
    unsigned long served = 0;
    // What the open console and calibration commands watch, from their own threads.
    std::atomic<bool> running{false};
    // Raised by a successful SYS.restart; an open calibration compares it with the count it began
    // with.
    std::atomic<int> restarts{0};
    // Set once a run has started with --silent-after-start: nothing answers from then on.
    std::atomic<bool> gone{false};
    // exchange() sets the flag and returns its old value in one step, so if the handler and the
    // main loop arrive together, just one of them goes on to silence the keyword server and print
    // the message.
    auto goAway = [&] {
        if (!o.silentAfterStart || gone.exchange(true))
            return;
        keyword.setSilent(true);
        std::printf("The module answers nothing from now on (--silent-after-start)\n");
    };
    // The module serialises handler calls, so the counter and stdout need no lock.
    module.setHandler([&](const fake::Request& request) {
        const std::string op = request.operation();
        std::printf("#%lu %s\n", ++served, op.c_str());
        std::fflush(stdout);
        // Looked at before the device is asked, so a later request neither changes its state nor
        // gets an answer. The request that started the run was past this point when the flag was
        // set and still gets its reply.
        if (gone) {
            fake::Reply silent;
            silent.silenceMs = -1;
            return silent;
        }
        fake::Reply reply = deviceHandler(request);
        // The outcome is read from the last event; a reply without events counts as not failed.
        const bool failed = !reply.events.empty() && reply.events.back().kind == fake::Event::Kind::Failure;
        // Only what the device accepted may move the shared state or be replaced: with
        // --fail-command SYS.restart, for instance, a running calibration goes on.
        if (!failed) {
            if (op == "Navigation.setMode") {
                // Any mode other than UNMANAGED counts as a run. Switching to UNMANAGED makes the
                // end condition of open consoles true.
                running = request.option("-mode") != "UNMANAGED";
                if (running)
                    goAway();
            }
            else if (op == "SYS.restart")
                ++restarts;
            else if (op == "Navigation.attach")
                reply = console(kRunConsoleS, running);
            else if (op == "Navigation.RTCM.calibrate")
                reply = calibration(request, int(o.calibrationS), o.failCalibrate, restarts);
            else if (op == "SYS.update" || op == "Server.installUpdate")
                reply = update(op, reply, o.failUpdate);
        }
        // Both operations begin raw data that are later fetched by the run's name. The files are
        // put in place before the reply is returned, hence before the client can ask for them.
        if (op == "Navigation.RTCM.calibrate" || (op == "Record.setMode" && request.option("-mode") != "OFF"))
            serveRunFiles();
        // Has to come after the replies were exchanged above: console(), calibration() and
        // update() return fresh objects, and settings made earlier would be lost with the old one.
        if (misbehaves(o, op)) {
            reply.silenceMs = int(o.silenceMs);
            reply.splitWrites = size_t(o.splitWrites);
            if (o.garbage)
                reply.garbageBeforeEvents = "<garbage>\x01\x02 not an event</garbage>";
            reply.closeBeforeEnd = o.closeEarly;
            reply.neverEnd = o.neverEnd;
            reply.stallAfterBytes = size_t(o.stallAfterBytes);
        }
        // One recorded file slow to begin (after the misbehaviours: it names its own silence).
        if (op == "Record.extractStream") {
            // Overrides the silence set above for this stream alone, so --slow-file can be
            // combined with --silence; streams not listed keep the general value.
            const auto slow = o.slowFiles.find(request.option("-stream"));
            if (slow != o.slowFiles.end())
                reply.silenceMs = int(slow->second);
        }
        return reply;
    });
    // The handler is installed by now, so the first request already finds it.
    if (!module.start()) {
        std::fprintf(stderr, "fake_module: cannot listen on %s:%ld: %s\n", o.address.c_str(), o.port,
                     module.lastError().c_str());
        return 1;
    }
    // The module is already listening at this point, which is why a failure here has to stop it
    // before leaving.
    if (!keyword.start()) {
        std::fprintf(stderr, "fake_module: cannot listen on %s:%ld: %s\n", o.address.c_str(), o.keywordPort,
                     keyword.lastError().c_str());
        module.stop();
        return 1;
    }
    // A run that starts before the watch below has seen its start still finds
    // its files (the watch looks every few hundred milliseconds).
    serveRunFiles();
    // Names the address and ports the servers report, not the options. The flush matters when the
    // output goes to a pipe, where the line would otherwise wait in the buffer.
    std::printf("Fake %s (%s software) listening on %s:%u, keyword server on port %u (Ctrl+C stops it)\n",
                o.station ? "station" : "module", o.olderSoftware ? "older" : "current", module.address().c_str(),
                module.port(), keyword.port());
    std::fflush(stdout);

    // Until a stop signal: watch the keyword server for runs started its way.
    size_t keywordSeen = 0;
    const timespec slice {0, kWatchMs * 1000000L};
    for (;;) {
        // Returns the signal's number, or -1 when the slice runs out, so this wait both paces the
        // watch and ends it. It works only because the signals were blocked earlier; unblocked,
        // they would end the process by default.
        if (sigtimedwait(&stopSignals, nullptr, &slice) >= 0)
            break;
        // A local copy of the list from the beginning, not just the news: with 5 seen and 7 in it,
        // the loop handles entries 5 and 6. This relies on the list only growing.
        const std::vector<fake::KeywordRequest> commands = keyword.requests();
        for (size_t i = keywordSeen; i < commands.size(); ++i) {
            std::printf("keyword %s\n", commands[i].command.c_str());
            // The option file's announcement already counts, which gives the files a head start.
            // They are served again at the start command, because the minute may have changed in
            // between.
            if (commands[i].command == "SENDCONFIG:" || commands[i].command == "STARTTUK:")
                serveRunFiles();
            if (commands[i].command == "STARTTUK:")
                goAway();
        }
        if (commands.size() > keywordSeen)
            std::fflush(stdout);
        // Takes the size of the copy, not a new count from the server, so commands that arrived
        // during the loop are handled on the next turn.
        keywordSeen = commands.size();
    }
    // The servers are stopped while everything their handler and open replies refer to still
    // exists: the atomics and lambdas were declared after `module`, so on return they would be
    // destroyed before it.
    keyword.stop();
    module.stop();
    std::printf("Stopped after %lu requests.\n", served);
    return 0;
}
