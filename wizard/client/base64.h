#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "streams.h"

// Byte sink that passes the standard Base64 text (RFC 4648, "=" padding, no line
// breaks) of everything written to it on to another sink. Used only through its
// own members, hence not publicly an Output.
class Base64Encoder : protected Output {
public:
    explicit Base64Encoder(std::shared_ptr<Output> downstream);

    int write(const unsigned char* buffer, std::size_t count) override;
    int write(unsigned char byte) override;
    using Output::write;
    // Writes the final group and its padding, then closes the downstream.
    void close() override;

    uint64_t getNumWritten() const { return m_numWritten; }
    uint64_t getNumSent() const { return m_numSent; }

    using ErrorTracker::hasError;
    using ErrorTracker::hasMessage;
    using ErrorTracker::hasOverflow;
    using ErrorTracker::readNextMessage;

private:
    int sendGroup();

    std::shared_ptr<Output> m_downstream;
    unsigned char m_buffer[3] = {0, 0, 0};
    int m_fill = 0;
    uint64_t m_numWritten = 0;
    uint64_t m_numSent = 0;
};

// Byte sink that takes Base64 text and passes the decoded bytes on. Lenient about
// "=" (it counts as a zero symbol wherever it stands in a group, and padded groups
// may follow each other) but strict about every byte outside the alphabet.
class Base64Decoder : public Output {
public:
    explicit Base64Decoder(std::shared_ptr<Output> downstream);

    int write(const unsigned char* buffer, std::size_t count) override;
    int write(unsigned char byte) override;
    using Output::write;
    // Reports an unfinished group, then closes the downstream.
    void close() override;

    // Decodes a whole text into memory; messages go to `tracker`. The result holds
    // every byte decoded before the first failure.
    static std::shared_ptr<std::vector<unsigned char>> decode(const std::string& text, ErrorTracker& tracker);

private:
    int decodeGroup();
    int flushBlock();

    std::shared_ptr<Output> m_downstream;
    int m_codes[4] = {0, 0, 0, 0};
    int m_fill = 0;
    int m_table[256];
    std::unique_ptr<unsigned char[]> m_block;  // decoded bytes of the fast path, not yet passed on
    std::size_t m_blockUsed = 0;
};
