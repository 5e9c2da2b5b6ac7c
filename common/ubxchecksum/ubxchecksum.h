#pragma once
// UBX checksums (8-bit Fletcher over class, id, length and payload), taken
// many bytes at a time with AVX2 or SSE2 where the CPU has them. The monitor's
// stream decoder and the wizard's KML export both check every frame with it.

#include <cstdint>
#include <vector>

namespace ubxchecksum
{

// Which code sums the bytes. `Auto` takes the fastest the CPU runs; the
// others force one, so that each can be checked on any machine that runs it.
enum class Path { Auto, Avx2, Sse2, Plain };

// Whether `path` is built in and the CPU runs it (`Auto` and `Plain` always).
bool available(Path path);

// Sums over `runs` runs of 64 bytes, modulo 2^32.
struct RunSums {
    std::uint32_t bytes = 0;    // of all bytes
    std::uint32_t weighted = 0; // of each byte times its index within its run
    std::uint32_t running = 0;  // over runs, of the bytes of that run and all before it
};

// `path` must be available.
RunSums runSums(const std::uint8_t *p, std::int64_t runs, Path path = Path::Auto);

// The checksum of the `n` bytes at `p`, as ckA | ckB << 8.
std::uint32_t fletcher(const std::uint8_t *p, std::int64_t n, Path path = Path::Auto);

// Checksums of stretches of one byte buffer. A frame is summed on its own;
// where checks fail again and again (a flood of stray headers with large
// lengths), sums kept per 64-byte block answer each check in O(1) plus two
// part-blocks, so a walk stays one pass, not one pass per header.
class StretchChecksums
{
public:
    static constexpr std::int64_t kBlockBytes = 64;
    // Bytes of failed checks summed on their own beyond those that held.
    static constexpr std::int64_t kOwnSumSlackBytes = 1 << 20;

    explicit StretchChecksums(Path path = Path::Auto) : m_path(path) {}

    // The buffer's bytes moved or changed: block sums start again.
    void reset() { m_blocks = 0; }
    // Whether the checksum of buf[begin, end) equals ckA, ckB. Between
    // resets the buffer's bytes stay put and begins do not go back.
    bool holds(const std::uint8_t *buf, std::int64_t begin, std::int64_t end, std::uint8_t ckA,
               std::uint8_t ckB);

private:
    Path m_path;
    // Block sums of buf[64 m_firstBlock, 64 (m_firstBlock + k)): m_sumA[k] of
    // the bytes, m_sumB[k] of index times byte.
    std::vector<std::uint32_t> m_sumA{0}, m_sumB{0};
    std::int64_t m_firstBlock = 0;
    std::int64_t m_blocks = 0; // blocks summed
    std::int64_t m_heldBytes = 0;
    std::int64_t m_failedBytes = 0;
};

} // namespace ubxchecksum
