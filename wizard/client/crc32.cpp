/*
 * Computes a CRC-32 with lookup tables, sixteen bytes per step where the input allows. The tables
 * are built once on first use and shared; the running state lives in the object, so data may be
 * fed in pieces of any size with the same result.
 */
#include "crc32.h"

namespace {

// Slice-by-16 tables: uploads and downloads run to hundreds of MiB, so the
// checksum must not be the bottleneck of a transfer.
struct CrcTables {
    uint32_t t[16][256];
    CrcTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            // Example: i = 128 shifts down to 1 in seven rounds, and the eighth gives 0xEDB88320.
            for (int bit = 0; bit < 8; ++bit)
                c = (c & 1u) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
            t[0][i] = c;
        }
        // t[k][i] is the effect of byte i followed by k zero bytes, which lets one step combine
        // sixteen independent lookups.
        for (uint32_t i = 0; i < 256; ++i)
            for (int k = 1; k < 16; ++k)
                t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    }
};

const CrcTables& tables()
{
    static const CrcTables tables;
    return tables;
}

}  // namespace

void Crc32::update(unsigned char byte)
{
    m_state = (m_state >> 8) ^ tables().t[0][(m_state ^ byte) & 0xFFu];
}

void Crc32::update(const unsigned char* buffer, std::size_t count)
{
    if (!buffer)
        return;
    const auto& t = tables().t;
    uint32_t c = m_state;
    while (count >= 16) {
        // The old state mixes into the first four bytes; buffer[0] has fifteen bytes after it,
        // hence t[15].
        const uint32_t a = c ^ (uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                                uint32_t(buffer[3]) << 24);
        c = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^ t[12][a >> 24] ^
            t[11][buffer[4]] ^ t[10][buffer[5]] ^ t[9][buffer[6]] ^ t[8][buffer[7]] ^ t[7][buffer[8]] ^
            t[6][buffer[9]] ^ t[5][buffer[10]] ^ t[4][buffer[11]] ^ t[3][buffer[12]] ^ t[2][buffer[13]] ^
            t[1][buffer[14]] ^ t[0][buffer[15]];
        buffer += 16;
        count -= 16;
    }
    while (count >= 8) {
        const uint32_t lo = c ^ (uint32_t(buffer[0]) | uint32_t(buffer[1]) << 8 | uint32_t(buffer[2]) << 16 |
                                 uint32_t(buffer[3]) << 24);
        c = t[7][lo & 0xFFu] ^ t[6][(lo >> 8) & 0xFFu] ^ t[5][(lo >> 16) & 0xFFu] ^ t[4][lo >> 24] ^
            t[3][buffer[4]] ^ t[2][buffer[5]] ^ t[1][buffer[6]] ^ t[0][buffer[7]];
        buffer += 8;
        count -= 8;
    }
    while (count--)
        c = (c >> 8) ^ t[0][(c ^ *buffer++) & 0xFFu];
    m_state = c;
}
