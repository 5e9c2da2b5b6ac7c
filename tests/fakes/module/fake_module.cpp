/*
 * Plays a scripted server: it reads one XML request per connection, records it, and answers with a
 * chosen reply that can be split, paused, stalled or cut short. The accept thread starts a serve()
 * thread per connection, which feeds received bytes to RequestReader, builds a Request with
 * parseDocument(), picks a Reply with chooseReply() and sends it through ReplyWriter. Callers and
 * connection threads share the request list, scripts and open descriptors under m_mutex, while the
 * handler has a mutex of its own. start() opens the socket; stop() wakes and joins the threads
 * before it closes what they poll.
 */
#include "fake_module.h"

#include "fake_listener.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fake {

namespace {

constexpr size_t kReadChunkBytes = 1024 * 1024;
// ReplyWriter collects this much before it sends, so many small events share one send(); a Pause
// event or the end of the reply flushes earlier.
constexpr size_t kWriteFlushBytes = 256 * 1024;
// Longest single wait where a condition has no descriptor to signal it, such as endWhen or a
// deadline. Such a condition can be noticed about 50 ms late.
constexpr int kPollSliceMs = 50;
// With TCP_NODELAY set, this gap makes it likely that the client sees the pieces in separate
// reads; TCP itself promises no such boundaries.
constexpr int kSplitPauseMs = 3;
// Bounds the wait for the client's close after the end tag, so a client that keeps its side open
// cannot hold the connection thread for good.
constexpr int kDrainAfterEndMs = 5000;
// Larger documents are not copied into Request::document unless upload bytes are kept too; the
// parsed fields are filled either way.
constexpr size_t kKeepDocumentBytes = 1024 * 1024;

// The position of a character is its 6-bit value. The encoder indexes this string and Tables
// inverts it, so both directions follow from one definition.
const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Lookup tables for the Base64 decoders and crc32(), about 144 KiB in all. They are only read once
// built, so connection threads share them without a lock.
struct Tables {
    int8_t decode[256];
    int16_t pair[65536];  // two characters -> 12 bits, -1 when either is not in the alphabet
    uint32_t crc[16][256];
    Tables()
    {
        // -1 marks a character outside the alphabet, '=' included. A decoder can OR several
        // entries and test the sign once, because a single -1 makes the result negative.
        for (int i = 0; i < 256; ++i)
            decode[i] = -1;
        for (int i = 0; i < 64; ++i)
            decode[uint8_t(kAlphabet[i])] = int8_t(i);
        // The first character is the high byte of the index. For "TW" the values are 19 and 22,
        // giving 19 * 64 + 22 = 1238; the largest entry is 4095, which fits int16_t.
        for (int hi = 0; hi < 256; ++hi)
            for (int lo = 0; lo < 256; ++lo)
                pair[(hi << 8) | lo] = (decode[hi] < 0 || decode[lo] < 0) ? int16_t(-1)
                                                                           : int16_t((decode[hi] << 6) | decode[lo]);
        // The bytewise table of the reflected CRC-32 that zlib also uses; the other rows are built
        // from it.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            crc[0][i] = c;
        }
        // crc[t][i] is the effect of byte i followed by t zero bytes. Each row needs the one
        // before it, so t has to rise from 1.
        for (uint32_t i = 0; i < 256; ++i)
            for (int t = 1; t < 16; ++t)
                crc[t][i] = (crc[t - 1][i] >> 8) ^ crc[0][crc[t - 1][i] & 0xFF];
    }
};
const Tables& tables()
{
    // Initialisation of a local static is thread-safe, so several connection threads may make the
    // first call at once.
    static const Tables t;
    return t;
}

// Strict decoder of one Base64 text region; feeds decoded bytes to `sink` in blocks.
template <typename Sink>
bool decodeRegion(const char* p, size_t n, Sink&& sink)
{
    const int8_t* d = tables().decode;
    if (n % 4 != 0)
        return false;
    // A multiple of 3, so 16384 full groups fill a block exactly. The three spare bytes let a
    // group be written before the fill level is tested.
    constexpr size_t kBlock = 48 * 1024;
    std::string block(kBlock + 3, '\0');
    size_t used = 0;
    for (size_t i = 0; i < n; i += 4) {
        const int a = d[uint8_t(p[i])], b = d[uint8_t(p[i + 1])];
        const int c = d[uint8_t(p[i + 2])], e = d[uint8_t(p[i + 3])];
        if ((a | b | c | e) >= 0) {
            // Four 6-bit values make 24 bits: "TWFu" is 19, 22, 5, 46, or 0x4D616E, the bytes
            // "Man".
            const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(e);
            block[used] = char(v >> 16);
            block[used + 1] = char(v >> 8);
            block[used + 2] = char(v);
            used += 3;
        } else {
            // Padding is allowed in the last group only.
            if (i + 4 != n || a < 0 || b < 0)
                return false;
            // Two '=' leave one byte: "TQ==" gives (19 << 2) | (16 >> 4) = 77, 'M'. One '=' leaves
            // two bytes, so "TWE=" gives "Ma".
            if (p[i + 2] == '=' && p[i + 3] == '=') {
                block[used++] = char((a << 2) | (b >> 4));
            } else if (c >= 0 && p[i + 3] == '=') {
                block[used++] = char((a << 2) | (b >> 4));
                block[used++] = char(((b & 15) << 4) | (c >> 2));
            } else {
                return false;
            }
        }
        if (used >= kBlock) {
            block.resize(used);
            sink(block);
            block.resize(kBlock + 3);
            used = 0;
        }
    }
    if (used) {
        block.resize(used);
        sink(block);
    }
    return true;
}

// Undoes xmlEscape() in a single pass. Output is not scanned again, so "&amp;lt;" becomes the text
// "&lt;" and not "<". An entity outside the five names, numeric ones included, stays as it stands.
std::string entityDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '&') {
            out.push_back(s[i]);
            continue;
        }
        static const std::pair<const char*, char> names[] = {
            {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&lt;", '<'}, {"&gt;", '>'}};
        bool matched = false;
        for (const auto& nm : names) {
            const size_t len = std::strlen(nm.first);
            if (s.compare(i, len, nm.first) == 0) {
                out.push_back(nm.second);
                i += len - 1;
                matched = true;
                break;
            }
        }
        if (!matched)
            out.push_back('&');
    }
    return out;
}

// Text between `open` and the following `close`, searching from `from`; advances `from` past `close`.
bool between(const std::string& doc, size_t& from, const char* open, const char* close, size_t& begin,
             size_t& end, size_t limit = std::string::npos)
{
    // An opening tag at or beyond `limit` is no match, while a closing tag may start exactly at
    // it. On failure `from` keeps its value, so a caller can look for another tag from the same
    // place.
    const size_t o = doc.find(open, from);
    if (o == std::string::npos || o >= limit)
        return false;
    begin = o + std::strlen(open);
    const size_t c = doc.find(close, begin);
    if (c == std::string::npos || c > limit)
        return false;
    end = c;
    from = c + std::strlen(close);
    return true;
}

bool parseUnsigned32(const std::string& text, uint32_t& value)
{
    // Ten digits reach at most 9999999999, which fits the 64-bit sum; the range test below then
    // refuses 4294967296 and up. `value` is untouched on failure.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t v = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            return false;
        v = v * 10 + uint64_t(ch - '0');
    }
    if (v > 0xFFFFFFFFull)
        return false;
    value = uint32_t(v);
    return true;
}

// Streams the request in: the Base64 of each <rawData> is decoded (and its
// CRC computed) as it arrives, so a large upload needs neither a second pass
// nor, when its bytes are not kept, memory of its own size.
class RequestReader {
public:
    explicit RequestReader(bool keepBytes) : m_keep(keepBytes) {}

    // Appends received bytes; true once "</remoteRequest>" has arrived. Bytes
    // after it (heartbeats) are returned through `rest`.
    bool feed(const char* data, size_t n, std::string& rest)
    {
        m_doc.append(data, n);
        for (;;) {
            // Outside <rawData> the scan looks for the next upload or the end of the request,
            // whichever comes first. One received piece can hold several uploads, hence the loop.
            if (!m_inRaw) {
                const size_t raw = m_doc.find("<rawData>", m_scan);
                const size_t end = m_doc.find("</remoteRequest>", m_scan);
                if (end != std::string::npos && (raw == std::string::npos || end < raw)) {
                    const size_t stop = end + std::strlen("</remoteRequest>");
                    rest = m_doc.substr(stop);
                    m_doc.resize(stop);
                    return true;
                }
                if (raw == std::string::npos) {
                    // A tag may be cut between two reads. The longer of the two has 16 characters,
                    // so going back 16 finds it whole next time without searching the entire
                    // document again.
                    m_scan = m_doc.size() > 16 ? m_doc.size() - 16 : 0;
                    return false;
                }
                m_inRaw = true;
                m_rawStart = m_decodePos = raw + std::strlen("<rawData>");
                m_uploads.emplace_back();
                m_pad = false;
                m_valid = true;
                m_crc = 0;
            }
            const size_t close = m_doc.find("</rawData>", m_decodePos);
            // Without the closing tag yet, hold back what may be its beginning.
            const size_t holdBack = std::strlen("</rawData>") - 1;
            const size_t limit = close != std::string::npos ? close
                                 : m_doc.size() > m_decodePos + holdBack ? m_doc.size() - holdBack
                                                                          : m_decodePos;
            // Only whole groups of four are decoded. With 30 characters waiting and no closing
            // tag, 9 are held back and 21 remain: 5 groups, 20 characters, are decoded and the
            // rest waits for the next read.
            size_t groups = (limit - m_decodePos) / 4;
            decode(m_doc.data() + m_decodePos, groups * 4);
            m_decodePos += groups * 4;
            if (close == std::string::npos) {
                if (!m_keep) {  // decoded text is not needed any more
                    // Erasing moves the undecoded remainder down to m_rawStart, so m_decodePos has
                    // to follow it.
                    m_doc.erase(m_rawStart, m_decodePos - m_rawStart);
                    m_decodePos = m_rawStart;
                }
                return false;
            }
            if (m_decodePos != close)
                m_valid = false;  // a partial group at the end
            Upload& u = m_uploads.back();
            u.base64Valid = m_valid;
            u.crc32 = m_crc;
            if (!m_keep) {
                // Removes a leftover partial group too, so parseDocument() later meets an empty
                // <rawData> element here.
                m_doc.erase(m_rawStart, close - m_rawStart);
                m_decodePos = m_rawStart;
            } else {
                m_decodePos = close;
            }
            m_scan = m_decodePos;
            m_inRaw = false;
        }
    }

    const std::string& document() const { return m_doc; }
    std::vector<Upload>& uploads() { return m_uploads; }

private:
    // Decodes whole groups of the upload in progress; `n` is a multiple of 4. m_pad, m_valid and
    // m_crc live across calls because a region arrives in arbitrary pieces. A bad group returns
    // before the checksum, size and bytes of this call are added, so those cover the whole upload
    // only when base64Valid is true.
    void decode(const char* p, size_t n)
    {
        if (!n)
            return;
        const int8_t* d = tables().decode;
        const int16_t* pair = tables().pair;
        Upload& u = m_uploads.back();
        m_block.resize(n / 4 * 3);
        size_t used = 0;
        for (size_t i = 0; i < n; i += 4) {
            // The common case takes two table reads per group. '=' and foreign characters yield -1
            // and fall through to the separate tests below.
            const int hi = pair[(uint8_t(p[i]) << 8) | uint8_t(p[i + 1])];
            const int lo = pair[(uint8_t(p[i + 2]) << 8) | uint8_t(p[i + 3])];
            if (!m_pad && (hi | lo) >= 0) {
                const uint32_t v = (uint32_t(hi) << 12) | uint32_t(lo);
                m_block[used] = char(v >> 16);
                m_block[used + 1] = char(v >> 8);
                m_block[used + 2] = char(v);
                used += 3;
                continue;
            }
            const int a = d[uint8_t(p[i])], b = d[uint8_t(p[i + 1])];
            const int c = d[uint8_t(p[i + 2])], e = d[uint8_t(p[i + 3])];
            // A padded group was already seen, possibly in an earlier call, so any further group
            // makes the upload invalid.
            if (m_pad) {  // padding ends the data
                m_valid = false;
                return;
            }
            if ((a | b | c | e) >= 0) {
                const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(e);
                m_block[used] = char(v >> 16);
                m_block[used + 1] = char(v >> 8);
                m_block[used + 2] = char(v);
                used += 3;
            } else if (a >= 0 && b >= 0 && p[i + 2] == '=' && p[i + 3] == '=') {
                m_block[used++] = char((a << 2) | (b >> 4));
                m_pad = true;
            } else if (a >= 0 && b >= 0 && c >= 0 && p[i + 3] == '=') {
                m_block[used++] = char((a << 2) | (b >> 4));
                m_block[used++] = char(((b & 15) << 4) | (c >> 2));
                m_pad = true;
            } else {
                m_valid = false;
                return;
            }
        }
        // Passing the previous result on makes the checksum of the pieces equal to that of the
        // whole upload.
        m_crc = crc32(m_block.data(), used, m_crc);
        u.size += used;
        if (m_keep)
            u.bytes.append(m_block.data(), used);
    }

    bool m_keep;
    std::string m_doc;
    // Where the next tag search begins; no tag still to be found starts before it.
    size_t m_scan = 0;
    bool m_inRaw = false;
    // Start of the current region's text; m_decodePos is how far it has been decoded. Both are
    // offsets and not pointers, since m_doc reallocates as it grows.
    size_t m_rawStart = 0;
    size_t m_decodePos = 0;
    bool m_pad = false;
    bool m_valid = true;
    uint32_t m_crc = 0;
    std::string m_block;
    std::vector<Upload> m_uploads;
};

// Parses the words and the resource headers; `streamed` holds the decoded
// <rawData> of each <resources> element in order.
Request parseDocument(const std::string& doc, std::vector<Upload>& streamed)
{
    // The document can be incomplete when the client left early. An element without its closing
    // tag is then skipped and its field keeps its default.
    Request r;
    size_t pos = 0, b = 0, e = 0;
    if (between(doc, pos, "<sessionUid>", "</sessionUid>", b, e))
        r.sessionUid = doc.substr(b, e - b);
    // Command words come before the resource section.
    size_t resourcesStart = doc.find("<resourceNames>");
    if (resourcesStart == std::string::npos)
        resourcesStart = doc.find("<resources>");
    size_t cpos = 0;
    // Stopping at the resource section keeps a <command> inside it from counting as a word.
    // Without such a section the limit is npos and the whole document is searched.
    while (between(doc, cpos, "<command>", "</command>", b, e, resourcesStart))
        r.words.push_back(entityDecode(doc.substr(b, e - b)));
    size_t npos = 0;
    while (between(doc, npos, "<resourceNames>", "</resourceNames>", b, e))
        r.resourceNames.push_back(doc.substr(b, e - b));
    size_t rpos = 0;
    size_t index = 0;
    while (between(doc, rpos, "<resources>", "</resources>", b, e)) {
        const size_t blockEnd = e;
        size_t p = b, kb = 0, ke = 0;
        // The nth <resources> gets the nth decoded <rawData>, so the pairing relies on each
        // element carrying exactly one.
        Upload u = index < streamed.size() ? std::move(streamed[index]) : Upload();
        ++index;
        if (between(doc, p, "<key>", "</key>", kb, ke, blockEnd))
            u.name = doc.substr(kb, ke - kb);
        // The search goes on from where the key ended, so <crc32> must follow <key>. blockEnd
        // keeps an element without a checksum from taking the next element's.
        if (between(doc, p, "<crc32>", "</crc32>", kb, ke, blockEnd))
            u.crcParsed = parseUnsigned32(doc.substr(kb, ke - kb), u.declaredCrc32);
        // A repeated key replaces the earlier upload.
        r.uploads[u.name] = std::move(u);
    }
    return r;
}

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string base64Encode(const std::string& bytes)
{
    const size_t n = bytes.size();
    // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
    std::string out((n + 2) / 3 * 4, '\0');
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    char* o = &out[0];
    size_t i = 0;
    for (; i + 3 <= n; i += 3, o += 4) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    // One byte left fills two characters, its missing low bits being zero, so 'M' gives "TQ==";
    // two bytes fill three characters.
    if (n - i == 1) {
        const uint32_t v = uint32_t(p[i]) << 16;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = o[3] = '=';
    } else if (n - i == 2) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = '=';
    }
    return out;
}

bool base64Decode(const std::string& text, std::string& bytes)
{
    // On false, `bytes` may still hold blocks decoded before the bad group. Empty text gives empty
    // bytes and true.
    bytes.clear();
    return decodeRegion(text.data(), text.size(), [&](const std::string& block) { bytes += block; });
}

// `previous` is 0 for a start, or the result for the data before. The inversions cancel between
// calls, so "6789" continued from the checksum of "12345" gives that of "123456789", 0xCBF43926.
uint32_t crc32(const void* data, size_t size, uint32_t previous)
{
    const auto& t = tables().crc;
    const auto* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~previous;
    while (size >= 16) {
        // Sixteen table reads replace sixteen dependent byte steps. The running value is mixed
        // into the first four bytes, and p[0] uses row 15 because 15 bytes follow it in the block.
        // Assembling `lo` byte by byte keeps the result independent of the host's byte order and
        // of alignment.
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = t[15][lo & 0xFF] ^ t[14][(lo >> 8) & 0xFF] ^ t[13][(lo >> 16) & 0xFF] ^ t[12][lo >> 24] ^ t[11][p[4]] ^
            t[10][p[5]] ^ t[9][p[6]] ^ t[8][p[7]] ^ t[7][p[8]] ^ t[6][p[9]] ^ t[5][p[10]] ^ t[4][p[11]] ^
            t[3][p[12]] ^ t[2][p[13]] ^ t[1][p[14]] ^ t[0][p[15]];
        p += 16;
        size -= 16;
    }
    while (size >= 8) {
        const uint32_t lo = c ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        c = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][p[4]] ^
            t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return ~c;
}

std::string xmlEscape(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(ch);
        }
    }
    return out;
}

std::vector<std::string> Request::options() const
{
    // The first word is no option, so this and the two lookups below start at index 1.
    return words.size() > 1 ? std::vector<std::string>(words.begin() + 1, words.end()) : std::vector<std::string>();
}

bool Request::hasOption(const std::string& name) const
{
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i] == name)
            return true;
    return false;
}

std::string Request::option(const std::string& name, const std::string& fallback) const
{
    // A name that stands last has no value and gives the fallback. The word after a match is
    // returned whatever it is, even if it names another option.
    for (size_t i = 1; i + 1 < words.size(); ++i)
        if (words[i] == name)
            return words[i + 1];
    return fallback;
}

namespace {

Event withText(Event::Kind kind, std::string text)
{
    Event e;
    e.kind = kind;
    e.text = std::move(text);
    return e;
}

// A chunk of 0 would never finish the file.
Event fileEvent(Event::Kind kind, std::string type, size_t chunk)
{
    Event e;
    e.kind = kind;
    e.type = std::move(type);
    e.chunk = chunk ? chunk : 1;
    return e;
}

}  // namespace

Event Event::out(std::string text) { return withText(Kind::Out, std::move(text)); }
Event Event::err(std::string text) { return withText(Kind::Err, std::move(text)); }
Event Event::success(std::string message) { return withText(Kind::Success, std::move(message)); }
Event Event::failure(std::string message) { return withText(Kind::Failure, std::move(message)); }
Event Event::raw(std::string bytes) { return withText(Kind::Raw, std::move(bytes)); }
Event Event::file(std::string type, std::string bytes, size_t chunk)
{
    Event e = fileEvent(Kind::ResultFile, std::move(type), chunk);
    e.text = std::move(bytes);
    return e;
}
Event Event::generated(std::string type, uint64_t size, size_t chunk)
{
    Event e = fileEvent(Kind::GeneratedFile, std::move(type), chunk);
    e.size = size;
    return e;
}
// The duration travels in `size`. Negative values become 0 because holdUntilClientLeaves() would
// take them as no limit.
Event Event::pause(int ms)
{
    Event e;
    e.kind = Kind::Pause;
    e.size = uint64_t(ms < 0 ? 0 : ms);
    return e;
}

Reply Reply::ok(std::string message) { return Reply().add(Event::success(std::move(message))); }
Reply Reply::fail(std::string message) { return Reply().add(Event::failure(std::move(message))); }

FakeModule::FakeModule(std::string address, uint16_t port) : m_address(std::move(address)), m_port(port) {}

// Must run before the members go: the threads use them, and destroying a joinable std::thread ends
// the program.
FakeModule::~FakeModule() { stop(); }

std::string FakeModule::lastError() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_lastError;
}

// A call while already listening changes nothing and returns true. The bound port replaces a 0 in
// m_port, so a start after stop() asks for the same port again.
bool FakeModule::start()
{
    auto fail = [this](const std::string& what) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lastError = what + ": " + std::strerror(errno);
        if (m_listenFd >= 0)
            ::close(m_listenFd);
        m_listenFd = -1;
        return false;
    };
    if (m_listenFd >= 0)
        return true;
    // stop() leaves the flag set, and the loops would end at once without this.
    m_stopping = false;
    if (::pipe2(m_wakePipe, O_CLOEXEC) != 0)
        return fail("pipe");
    std::string error;
    m_listenFd = openListener(m_address, m_port, error);
    if (m_listenFd < 0) {
        std::lock_guard<std::mutex> g(m_mutex);
        m_lastError = error;
        return false;
    }
    // Without an accept thread the socket still listens: clients connect into the kernel's queue
    // and get no answer. The flag is tested at this point, so a later change waits for the next
    // start.
    if (m_accepting)
        m_acceptThread = std::thread([this] { acceptLoop(); });
    return true;
}

// The order matters. The accept thread is joined before the connection list is taken, so no
// connection can be added afterwards, and the listening socket and pipe are closed last, when no
// thread polls them. A second call finds nothing left to do.
void FakeModule::stop()
{
    m_stopping = true;
    if (m_wakePipe[1] >= 0) {
        // The byte stays unread, so the pipe remains readable and wakes the accept loop and all
        // connection threads alike.
        const char c = 'x';
        [[maybe_unused]] ssize_t n = ::write(m_wakePipe[1], &c, 1);
    }
    if (m_acceptThread.joinable())
        m_acceptThread.join();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // serve() removes and closes its descriptor under this mutex, so a listed number is still
        // open and not yet reused.
        for (int fd : m_openFds)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_connThreads);
    }
    // Joined outside the lock, since each serve() needs m_mutex to finish. Threads of connections
    // that ended long ago are joined here too.
    for (auto& t : threads)
        t.join();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
    for (int& fd : m_wakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

void FakeModule::setHandler(Handler handler)
{
    // Waits for a handler call in progress, as chooseReply() runs the handler under this mutex. A
    // handler must therefore not call setHandler() itself.
    std::lock_guard<std::mutex> g(m_handlerMutex);
    m_handler = std::move(handler);
}

void FakeModule::script(const std::string& operation, Reply reply)
{
    std::lock_guard<std::mutex> g(m_mutex);
    // Stays in force for later requests with this operation, but yields to replies queued by
    // scriptOnce().
    m_scripts[operation] = std::move(reply);
}

void FakeModule::scriptOnce(const std::string& operation, Reply reply)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_once[operation].push_back(std::move(reply));
}

void FakeModule::setDefaultReply(Reply reply)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_default = std::move(reply);
}

void FakeModule::clearScripts()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_scripts.clear();
    m_once.clear();
}

void FakeModule::setAccepting(bool accepting) { m_accepting = accepting; }

void FakeModule::setKeepUploadBytes(bool keep)
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_keepUploadBytes = keep;
}

std::vector<Request> FakeModule::requests() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests;
}

size_t FakeModule::requestCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests.size();
}

Request FakeModule::lastRequest() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_requests.empty() ? Request() : m_requests.back();
}

bool FakeModule::waitForRequests(size_t n, int timeoutMs) const
{
    std::unique_lock<std::mutex> g(m_mutex);
    // The predicate is tested before waiting, so requests already recorded count; clearRequests()
    // starts the count afresh. False means the time ran out.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= n; });
}

bool FakeModule::waitForIdle(int timeoutMs) const
{
    std::unique_lock<std::mutex> g(m_mutex);
    // Covers accepted connections that serve() has not finished; a client still in the listen
    // queue is not seen.
    return m_changed.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_active == 0; });
}

void FakeModule::clearRequests()
{
    std::lock_guard<std::mutex> g(m_mutex);
    m_requests.clear();
}

size_t FakeModule::connectionCount() const
{
    std::lock_guard<std::mutex> g(m_mutex);
    return m_connections;
}

void FakeModule::acceptLoop()
{
    acceptConnections(m_listenFd, m_wakePipe[0], m_stopping, [this](int fd) {
        // One lock covers the descriptor, the counters and the thread, so waitForIdle() cannot see
        // a connection half entered.
        std::lock_guard<std::mutex> g(m_mutex);
        m_openFds.push_back(fd);
        ++m_active;
        const size_t index = m_connections++;
        m_connThreads.emplace_back([this, fd, index] { serve(fd, index); });
    });
}

void FakeModule::countHeartbeats(const char* data, size_t n, size_t requestIndex)
{
    // A heartbeat is counted by its newline, so one split over two reads still counts once.
    int count = 0;
    for (size_t i = 0; i < n; ++i)
        count += data[i] == '\n';
    if (!count)
        return;
    std::lock_guard<std::mutex> g(m_mutex);
    if (requestIndex < m_requests.size())
        m_requests[requestIndex].heartbeats += count;
    m_changed.notify_all();
}

Reply FakeModule::chooseReply(const Request& request)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        // Order of choice: a queued one-time reply, the lasting script, the handler, the default.
        // An emptied queue stays in m_once, hence the empty() test.
        auto once = m_once.find(request.operation());
        if (once != m_once.end() && !once->second.empty()) {
            Reply r = std::move(once->second.front());
            once->second.pop_front();
            return r;
        }
        auto s = m_scripts.find(request.operation());
        if (s != m_scripts.end())
            return s->second;
    }
    {
        // m_mutex is released by now, so the handler can call requests() or script() without a
        // deadlock. Handler calls run one at a time.
        std::lock_guard<std::mutex> g(m_handlerMutex);
        if (m_handler)
            return m_handler(request);
    }
    std::lock_guard<std::mutex> g(m_mutex);
    return m_default;
}

// Reads heartbeats until the client closes, the time runs out (maxMs < 0: no
// limit), `endWhen` holds or the fake stops.
void FakeModule::holdUntilClientLeaves(int fd, int maxMs, size_t requestIndex, const std::function<bool()>& endWhen)
{
    const int64_t deadline = maxMs < 0 ? -1 : nowMs() + maxMs;
    char buf[4096];
    while (!m_stopping) {
        if ((deadline >= 0 && nowMs() >= deadline) || (endWhen && endWhen()))
            return;
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(p, 2, kPollSliceMs);
        if (p[1].revents & POLLIN)
            return;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 means that the client closed its sending side; EAGAIN and EINTR only mean that there
        // is nothing to read now.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
            return;
        if (n > 0)
            countHeartbeats(buf, size_t(n), requestIndex);
    }
}

namespace {

// Buffers a reply and sends it in pieces of at most `split` bytes, up to `limit` bytes in total; 0
// switches either off. put() and flush() return false on a send error, a stop or the limit, and
// stalled() tells the last case apart. After false the buffer still holds text already sent, so
// the writer must not be used again.
class ReplyWriter {
public:
    ReplyWriter(int fd, size_t split, const std::atomic<bool>& stopping, size_t limit = 0)
        : m_fd(fd), m_split(split), m_limit(limit), m_stopping(stopping)
    {
    }
    // The byte limit was reached: nothing more goes out.
    bool stalled() const { return m_stalled; }
    bool put(const std::string& s)
    {
        m_buf += s;
        return m_buf.size() < kWriteFlushBytes || flush();
    }
    bool flush()
    {
        size_t off = 0;
        while (off < m_buf.size()) {
            size_t n = m_buf.size() - off;
            if (m_split && n > m_split)
                n = m_split;
            // With split 64 and limit 100 the pieces are 64 and 36 bytes; if text remains, the
            // next turn finds n = 0 and stalls. A reply of exactly 100 bytes leaves the loop
            // normally, so writeReply() handles that case itself.
            if (m_limit && m_sent + n > m_limit)
                n = m_limit - m_sent;
            if (n == 0) {
                m_stalled = true;
                return false;
            }
            if (!writeAll(m_buf.data() + off, n))
                return false;
            off += n;
            m_sent += n;
            if (m_split && off < m_buf.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(kSplitPauseMs));
        }
        m_buf.clear();
        if (m_split)  // keep later pieces apart from this one, too
            std::this_thread::sleep_for(std::chrono::milliseconds(kSplitPauseMs));
        return true;
    }

private:
    bool writeAll(const char* p, size_t n)
    {
        while (n > 0) {
            if (m_stopping)
                return false;
            // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
            // SIGPIPE, which by default ends the process.
            const ssize_t w = ::send(m_fd, p, n, MSG_NOSIGNAL);
            if (w > 0) {
                p += w;
                n -= size_t(w);
                continue;
            }
            if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                // The socket is non-blocking. A full send buffer is waited out in slices, so a
                // stop is noticed even if the client never reads.
                pollfd pf {m_fd, POLLOUT, 0};
                ::poll(&pf, 1, kPollSliceMs);
                continue;
            }
            return false;
        }
        return true;
    }
    int m_fd;
    size_t m_split;
    size_t m_limit;
    size_t m_sent = 0;
    bool m_stalled = false;
    const std::atomic<bool>& m_stopping;
    std::string m_buf;
};

// `data` goes in as it is: callers pass escaped text or Base64, whose alphabet has no XML special
// character. The fixed markup is 68 characters, so reserve() covers the whole event.
std::string eventText(const std::string& type, const std::string& uid, const std::string& data)
{
    std::string s;
    s.reserve(data.size() + type.size() + uid.size() + 90);
    s += "<events><type>";
    s += type;
    s += "</type><sessionUid>";
    s += uid;
    s += "</sessionUid><data>";
    s += data;
    s += "</data></events>";
    return s;
}

}  // namespace

// Sends all but the closing </remoteResponse>. True means that the whole reply went out and
// serve() may add the end; false means that the connection is closed without it.
bool FakeModule::writeReply(int fd, const Reply& reply, size_t requestIndex)
{
    std::string uid;
    {
        // The uid is copied, as other threads may grow or clear the list while the reply is
        // written.
        std::lock_guard<std::mutex> g(m_mutex);
        if (requestIndex < m_requests.size())
            uid = m_requests[requestIndex].sessionUid;
    }
    ReplyWriter w(fd, reply.splitWrites, m_stopping, reply.stallAfterBytes);
    // A stalled reply holds the link silently until the client gives up.
    auto stalled = [&] {
        if (w.stalled())
            holdUntilClientLeaves(fd, -1, requestIndex);
        return false;
    };
    if (!w.put(reply.preamble) || !w.put(reply.garbageBeforeEvents))
        return stalled();
    bool ended = false;
    for (size_t i = 0; i < reply.events.size(); ++i) {
        const Event& e = reply.events[i];
        // Once endWhen holds after a pause, only the last event is still sent: of pause, out,
        // success the out event is dropped and success ends the reply.
        if (ended && i + 1 < reply.events.size())
            continue;
        bool ok = true;
        switch (e.kind) {
        case Event::Kind::Out: ok = w.put(eventText("out", uid, xmlEscape(e.text))); break;
        case Event::Kind::Err: ok = w.put(eventText("err", uid, xmlEscape(e.text))); break;
        case Event::Kind::Success: ok = w.put(eventText("success", uid, xmlEscape(e.text))); break;
        case Event::Kind::Failure: ok = w.put(eventText("failure", uid, xmlEscape(e.text))); break;
        case Event::Kind::Raw: ok = w.put(e.text); break;
        case Event::Kind::Pause:
            // Earlier events must reach the client before the silence starts, so the buffer goes
            // out first.
            ok = w.flush();
            holdUntilClientLeaves(fd, int(e.size), requestIndex, reply.endWhen);
            ended = reply.endWhen && reply.endWhen();
            break;
        case Event::Kind::ResultFile:
            // Each piece is encoded alone and may carry padding: 10 bytes with chunk 4 give events
            // of 4, 4 and 2 bytes. An empty file sends no event.
            for (size_t off = 0; ok && off < e.text.size(); off += e.chunk)
                ok = w.put(eventText(e.type, uid, base64Encode(e.text.substr(off, e.chunk))));
            break;
        case Event::Kind::GeneratedFile: {
            std::string chunk;
            for (uint64_t off = 0; ok && off < e.size; off += e.chunk) {
                const uint64_t n = std::min<uint64_t>(e.chunk, e.size - off);
                chunk.resize(size_t(n));
                char* c = &chunk[0];
                // The pattern is taken at the offset in the file, so the content does not depend
                // on the chunk size.
                for (uint64_t i = 0; i < n; ++i)
                    c[i] = char(patternByte(off + i));
                ok = w.put(eventText(e.type, uid, base64Encode(chunk)));
            }
            break;
        }
        }
        if (!ok)
            return stalled();
    }
    if (!w.flush())
        return stalled();
    if (reply.stallAfterBytes != 0) {  // the whole reply fitted: it stalls before its end
        holdUntilClientLeaves(fd, -1, requestIndex);
        return false;
    }
    return true;
}

// Runs one connection on its own thread: read, record, reply, drain, release. A client that
// leaves, a stop and a failed write all lead to the block at the end, which gives back the
// descriptor and the active count.
void FakeModule::serve(int fd, size_t /*connectionIndex*/)
{
    // Replies go out as they are written, events one by one, as a device sends them.
    const int noDelay = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    bool keepBytes;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        keepBytes = m_keepUploadBytes;
    }
    RequestReader reader(keepBytes);
    std::string tail;
    bool complete = false;
    bool clientLeft = false;
    std::string buf(kReadChunkBytes, '\0');
    size_t receivedBytes = 0;
    while (!m_stopping && !complete) {
        pollfd p[2] = {{fd, POLLIN, 0}, {m_wakePipe[0], POLLIN, 0}};
        ::poll(p, 2, -1);
        if (p[1].revents & POLLIN)
            break;
        // After an interrupted poll() nothing may be readable; the non-blocking socket then
        // reports EAGAIN and the loop polls again.
        const ssize_t n = ::recv(fd, &buf[0], buf.size(), 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
            clientLeft = true;
            break;
        }
        // Acknowledge at once: a client that writes its request in pieces
        // would otherwise wait for the delayed acknowledgement between them.
        const int quick = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &quick, sizeof quick);
        if (n < 0)
            continue;
        receivedBytes += size_t(n);
        complete = reader.feed(buf.data(), size_t(n), tail);
    }

    size_t index = 0;
    Request request;
    // A request cut off midway is recorded too, with `complete` false, but gets no reply. A
    // connection that sent nothing leaves no record.
    if (complete || receivedBytes > 0) {
        const std::string& doc = reader.document();
        request = parseDocument(doc, reader.uploads());
        request.complete = complete;
        if (keepBytes || doc.size() <= kKeepDocumentBytes)
            request.document = doc;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            index = m_requests.size();
            m_requests.push_back(request);
            m_changed.notify_all();
        }
        countHeartbeats(tail.data(), tail.size(), index);
    }

    if (request.complete && !m_stopping && !clientLeft) {
        const Reply reply = chooseReply(request);
        // A negative silenceMs waits without a time limit; heartbeats that arrive meanwhile are
        // counted.
        if (reply.silenceMs != 0)
            holdUntilClientLeaves(fd, reply.silenceMs, index);
        if (!m_stopping && writeReply(fd, reply, index)) {
            if (reply.neverEnd) {
                holdUntilClientLeaves(fd, -1, index);
            } else if (!reply.closeBeforeEnd) {
                // A fresh writer, so neither the split nor the byte limit of the reply applies to
                // the end tag.
                ReplyWriter w(fd, 0, m_stopping);
                if (w.put("</remoteResponse>") && w.flush()) {
                    // Let the client close first, so no unread heartbeat turns our close into a reset.
                    ::shutdown(fd, SHUT_WR);
                    holdUntilClientLeaves(fd, kDrainAfterEndMs, index);
                }
            }
        }
    }

    // Removal and close share one lock, so stop() cannot shut down a number that the system has
    // since given to another socket. waitForIdle() needs the same lock, so it returns with the
    // descriptor already closed.
    std::lock_guard<std::mutex> g(m_mutex);
    for (auto it = m_openFds.begin(); it != m_openFds.end(); ++it) {
        if (*it == fd) {
            m_openFds.erase(it);
            break;
        }
    }
    ::close(fd);
    --m_active;
    m_changed.notify_all();
}

}  // namespace fake
