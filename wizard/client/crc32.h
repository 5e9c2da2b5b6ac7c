#pragma once

#include <cstddef>
#include <cstdint>

// CRC-32 (ISO-HDLC / Ethernet / zlib: reflected 0xEDB88320, init and final xor 0xFFFFFFFF).
class Crc32 {
public:
    Crc32() = default;
    virtual ~Crc32() = default;

    void reset() { m_state = 0xFFFFFFFFu; }
    void update(unsigned char byte);
    void update(const unsigned char* buffer, std::size_t count);
    // The CRC of everything folded in so far; more bytes may follow.
    uint32_t getResult() const { return ~m_state; }

private:
    uint32_t m_state = 0xFFFFFFFFu;
};
