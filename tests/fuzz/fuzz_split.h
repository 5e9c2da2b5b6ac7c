#pragma once
// Cuts a fuzz input into pieces for parsers that get their bytes in arrivals
// of any size. The cuts follow the input itself, so a finding replays from its
// file alone.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsplit {

// Piece lengths (1..maxPiece, summing to size), a pseudo-random walk seeded by the input.
inline std::vector<size_t> pieces(const uint8_t *data, size_t size, size_t maxPiece)
{
    std::vector<size_t> out;
    uint32_t state = 2166136261u;
    for (size_t i = 0; i < size && i < 64; ++i)
        state = (state ^ data[i]) * 16777619u;
    for (size_t at = 0; at < size;) {
        state = state * 1103515245u + 12345u + data[at];
        // Mostly short pieces (a header cut in two), now and then a long one.
        const size_t limit = (state >> 28) < 12 ? 16 : maxPiece;
        size_t len = 1 + (state >> 8) % limit;
        if (len > size - at)
            len = size - at;
        out.push_back(len);
        at += len;
    }
    return out;
}

// Pieces of one byte each, for inputs short enough to afford it.
inline std::vector<size_t> bytes(size_t size) { return std::vector<size_t>(size, 1); }

} // namespace fuzzsplit
