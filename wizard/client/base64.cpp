/*
 * Turns bytes into Base64 text and back, as sinks that hand their result to another sink. Both
 * directions collect a group (three bytes when encoding, four symbols when decoding) in a small
 * buffer, and m_fill carries an unfinished group over from one write to the next. Bulk writes
 * finish such a group first and then work block-wise, so the downstream sees the data in order.
 * Callers end with close(), which deals with a leftover group and closes the downstream; a failed
 * write returns nonzero.
 */
#include "base64.h"

#include <cstring>
#include <string>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both codes are negative so that the decoder's fast path can spot either by the sign of four
// codes OR-ed together.
constexpr int kPadCode = -2;
constexpr int kInvalidCode = -1;
// Blocks passed downstream at once: per-group writes would make large transfers crawl.
constexpr std::size_t kBlockChars = 64 * 1024;
// A multiple of three, so decoded groups fill the block exactly: 49152 / 3 = 16384 groups, the
// same number that kBlockChars holds as text.
constexpr std::size_t kBlockBytes = 48 * 1024;

// Two output characters per lookup: 12 bits of input select a ready pair.
struct PairTable {
    char pairs[4096][2];
    PairTable()
    {
        // Example: i = 1238 is 19 * 64 + 22 and yields "TW".
        for (int i = 0; i < 4096; ++i) {
            pairs[i][0] = kAlphabet[i >> 6];
            pairs[i][1] = kAlphabet[i & 63];
        }
    }
};

const PairTable& pairTable()
{
    // Built on first use; a function-local static is initialised once even when threads race for
    // it.
    static const PairTable table;
    return table;
}

}  // namespace

Base64Encoder::Base64Encoder(std::shared_ptr<Output> downstream) : m_downstream(std::move(downstream)) {}

int Base64Encoder::sendGroup()
{
    // Example: "Man" is 0x4D616E, whose 6-bit pieces 19, 22, 5 and 46 give "TWFu".
    const uint32_t v = (uint32_t(m_buffer[0]) << 16) | (uint32_t(m_buffer[1]) << 8) | m_buffer[2];
    const unsigned char chars[4] = {(unsigned char)kAlphabet[v >> 18], (unsigned char)kAlphabet[(v >> 12) & 63],
                                    (unsigned char)kAlphabet[(v >> 6) & 63], (unsigned char)kAlphabet[v & 63]};
    // Reset before the write, so a failed group is dropped and the next byte cannot run past the
    // end of m_buffer.
    m_fill = 0;
    if (!m_downstream || m_downstream->write(chars, 4) != 0) {
        reportError("Could not write codons to underlying output");
        return -1;
    }
    m_numSent += 4;
    return 0;
}

int Base64Encoder::write(unsigned char byte)
{
    m_buffer[m_fill++] = byte;
    ++m_numWritten;
    return m_fill == 3 ? sendGroup() : 0;
}

int Base64Encoder::write(const unsigned char* buffer, std::size_t count)
{
    // A null buffer is an error here even with a count of 0; the decoder accepts that case.
    if (!buffer)
        return -1;
    // Complete a pending group byte by byte, then encode whole groups block-wise.
    while (count > 0 && m_fill != 0) {
        if (write(*buffer++) != 0)
            return -1;
        --count;
    }
    unsigned char block[kBlockChars];
    while (count >= 3) {
        std::size_t groups = count / 3;
        if (groups > kBlockChars / 4)
            groups = kBlockChars / 4;
        unsigned char* out = block;
        const auto& pairs = pairTable().pairs;
        for (std::size_t g = 0; g < groups; ++g, buffer += 3) {
            const uint32_t v = (uint32_t(buffer[0]) << 16) | (uint32_t(buffer[1]) << 8) | buffer[2];
            std::memcpy(out, pairs[v >> 12], 2);
            std::memcpy(out + 2, pairs[v & 0xFFF], 2);
            out += 4;
        }
        count -= groups * 3;
        if (!m_downstream || m_downstream->write(block, groups * 4) != 0) {
            reportError("Could not write codons to underlying output");
            return -1;
        }
        // Counted after the downstream took the block, whereas the single-byte write counts a byte
        // as soon as it is buffered.
        m_numWritten += groups * 3;
        m_numSent += groups * 4;
    }
    // At most two bytes remain; they wait in m_buffer for more input or for close().
    while (count > 0) {
        if (write(*buffer++) != 0)
            return -1;
        --count;
    }
    return 0;
}

void Base64Encoder::close()
{
    if (m_fill > 0) {
        const int fill = m_fill;
        // A byte left from an earlier group must not leak into the last symbol. Example: "M" alone
        // gives the pieces 19 and 16, hence "TQ==".
        if (fill == 1)
            m_buffer[1] = 0;
        m_buffer[2] = 0;
        const uint32_t v = (uint32_t(m_buffer[0]) << 16) | (uint32_t(m_buffer[1]) << 8);
        const unsigned char chars[3] = {(unsigned char)kAlphabet[v >> 18], (unsigned char)kAlphabet[(v >> 12) & 63],
                                        (unsigned char)kAlphabet[(v >> 6) & 63]};
        m_fill = 0;
        // One byte needs two symbols and two bytes need three; '=' fills up to four.
        const std::size_t n = std::size_t(fill) + 1;
        bool ok = true;
        if (!m_downstream || m_downstream->write(chars, n) != 0) {
            reportError("Could not write codons to underlying output");
            ok = false;
        } else {
            m_numSent += n;
            for (std::size_t i = n; i < 4 && ok; ++i) {
                if (m_downstream->write((unsigned char)'=') != 0) {
                    reportError("Could not write padding char to underlying output");
                    ok = false;
                } else {
                    ++m_numSent;
                }
            }
        }
        if (!ok)
            reportError("Final code quantum encoding with padding failed");
    }
    // Runs after a failed final group as well, so the downstream is closed either way.
    if (m_downstream)
        m_downstream->close();
}

Base64Decoder::Base64Decoder(std::shared_ptr<Output> downstream)
    : m_downstream(std::move(downstream)), m_block(new unsigned char[kBlockBytes])
{
    for (int& code : m_table)
        code = kInvalidCode;
    // Stops at 64 to leave out the string's terminating zero, which would otherwise be stored as a
    // symbol.
    for (int i = 0; i < 64; ++i)
        m_table[(unsigned char)kAlphabet[i]] = i;
    m_table[(unsigned char)'='] = kPadCode;
}

// Passes the fast path's bytes on. The block is emptied even when the write fails, so it is empty
// whenever a bulk write returns and a single-byte write cannot overtake bytes held in it.
int Base64Decoder::flushBlock()
{
    if (m_blockUsed == 0)
        return 0;
    const int r = m_downstream ? m_downstream->write(m_block.get(), m_blockUsed) : -1;
    m_blockUsed = 0;
    return r;
}

int Base64Decoder::decodeGroup()
{
    m_fill = 0;
    int pads = 0;
    uint32_t v = 0;
    for (int c : m_codes) {
        if (c == kPadCode)
            ++pads;
        v = (v << 6) | uint32_t(c == kPadCode ? 0 : c);
    }
    if (pads >= 3) {
        reportError("Number of padding codons can be 0, 1 or 2, but was: " + std::to_string(pads) +
                    "(no complete code quantum to decode)");
        return -1;
    }
    const unsigned char bytes[3] = {(unsigned char)(v >> 16), (unsigned char)(v >> 8), (unsigned char)v};
    // Two pads leave one byte, one pad leaves two. Example: "TQ==" gives v = 0x4D0000, and the
    // byte 0x4D goes out.
    return m_downstream ? m_downstream->write(bytes, std::size_t(3 - pads)) : -1;
}

int Base64Decoder::write(unsigned char byte)
{
    const int code = m_table[byte];
    if (code == kInvalidCode) {
        reportError("Tried to write non-coding character");
        return -1;
    }
    m_codes[m_fill++] = code;
    return m_fill == 4 ? decodeGroup() : 0;
}

int Base64Decoder::write(const unsigned char* buffer, std::size_t count)
{
    if (!buffer)
        return count == 0 ? 0 : -1;
    std::size_t i = 0;
    while (i < count) {
        if (m_fill == 0) {
            // Fast path: whole groups of four alphabet characters, decoded straight
            // into the block that goes downstream in one write.
            unsigned char* out = m_block.get() + m_blockUsed;
            unsigned char* const limit = m_block.get() + kBlockBytes;
            while (count - i >= 4) {
                if (out > limit - 3) {
                    m_blockUsed = std::size_t(out - m_block.get());
                    if (flushBlock() != 0)
                        return -1;
                    out = m_block.get();
                }
                const int a = m_table[buffer[i]], b = m_table[buffer[i + 1]], c = m_table[buffer[i + 2]],
                          d = m_table[buffer[i + 3]];
                // A pad or an invalid symbol makes the OR negative; the group stays unread for the
                // slow path, which decodes or reports it.
                if ((a | b | c | d) < 0)
                    break;
                const uint32_t v = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
                out[0] = (unsigned char)(v >> 16);
                out[1] = (unsigned char)(v >> 8);
                out[2] = (unsigned char)v;
                out += 3;
                i += 4;
            }
            m_blockUsed = std::size_t(out - m_block.get());
            if (i >= count)
                break;
        }
        // Slow path (padding, bad bytes, a group split across writes), in order.
        if (flushBlock() != 0)
            return -1;
        // Takes one byte; while m_fill is nonzero the loop stays on this path until the group is
        // complete.
        const int r = write(buffer[i++]);
        if (r != 0)
            return r;
    }
    return flushBlock() != 0 ? -1 : 0;
}

void Base64Decoder::close()
{
    flushBlock();
    if (m_fill > 0) {
        reportError("Illegal decoder state on close: there are still " + std::to_string(m_fill) +
                    " encoded bytes buffered (missing padding chars?)");
        m_fill = 0;
    }
    if (m_downstream)
        m_downstream->close();
}

std::shared_ptr<std::vector<unsigned char>> Base64Decoder::decode(const std::string& text, ErrorTracker& tracker)
{
    auto sink = std::make_shared<VectorOutput>();
    {
        Base64Decoder decoder(sink);
        // The return value is not needed: a bad symbol or group leaves a message, and the loop
        // below passes messages on.
        decoder.write(reinterpret_cast<const unsigned char*>(text.data()), text.size());
        decoder.close();
        while (decoder.hasMessage())
            tracker.reportError(decoder.readNextMessage());
    }
    return sink->getData();
}
