/*
 * Computes two-byte Fletcher checksums from sums over 64-byte runs instead of stepping both check
 * bytes per data byte. The plain, SSE2 and AVX2 loops give the same three sums modulo 2^32, and
 * fletcher() combines them and adds the tail. StretchChecksums::holds() tests frames in one
 * buffer: it sums them directly at first, then answers from differences of block sums once failed
 * frames have cost too much. Those block sums persist between calls, so the bytes they cover must
 * not change.
 */
#include "ubxchecksum.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define UBXCHECKSUM_AVX2 1
#endif

namespace ubxchecksum
{

namespace
{

#if defined(__SSE2__)
alignas(16) constexpr std::int16_t kIndex[64] = {
    0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21,
    22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43,
    44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

// Adds the two 64-bit lanes and keeps the low 32 bits, which is enough since results count modulo
// 2^32.
std::uint32_t sum64(__m128i v)
{
    return std::uint32_t(_mm_cvtsi128_si32(_mm_add_epi64(v, _mm_unpackhi_epi64(v, v))));
}

std::uint32_t sum32(__m128i v)
{
    // Folds four lanes into one: first the halves are swapped and added, then the neighbours.
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return std::uint32_t(_mm_cvtsi128_si32(v));
}

// `sums` totals the bytes, `dot` weights each by its index within its run, and `run` adds up the
// byte total reached after each run.
RunSums runSumsSse2(const std::uint8_t *p, std::int64_t runs)
{
    const __m128i zero = _mm_setzero_si128();
    const auto *index = reinterpret_cast<const __m128i *>(kIndex);
    __m128i sums = zero, dot = zero, run = zero;
    for (std::int64_t r = 0; r < runs; ++r, p += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16 * k));
            // Against zero, the absolute differences are the bytes themselves, summed by eights
            // into 64-bit lanes.
            sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
            // Bytes are widened to 16 bits with zeros, so values from 128 up stay positive in the
            // signed multiply.
            dot =
                _mm_add_epi32(dot, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), _mm_load_si128(index + 2 * k)));
            dot = _mm_add_epi32(
                dot, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), _mm_load_si128(index + 2 * k + 1)));
        }
        // Must follow the run's own bytes: with three runs, bytes of run 0 count three times and
        // those of run 2 once.
        run = _mm_add_epi64(run, sums);
    }
    RunSums s;
    s.bytes = sum64(sums);
    s.weighted = sum32(dot);
    s.running = sum64(run);
    return s;
}
#endif

#if defined(UBXCHECKSUM_AVX2)
// The attribute lets this one function use AVX2 whatever the rest is built for, so it may run only
// where the CPU has it.
__attribute__((target("avx2"))) RunSums runSumsAvx2(const std::uint8_t *p, std::int64_t runs)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                         20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    // Indexes 32 to 63 still fit a signed byte, as which maddubs reads its second operand; the
    // data must be the first, unsigned one.
    const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(32));
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = zero, dot = zero, run = zero;
    for (std::int64_t r = 0; r < runs; ++r, p += 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + 32));
        sums = _mm256_add_epi64(sums, _mm256_add_epi64(_mm256_sad_epu8(v0, zero), _mm256_sad_epu8(v1, zero)));
        // Pairs of byte times index stay below 2^15 (255 * (62 + 63)).
        dot = _mm256_add_epi32(dot, _mm256_madd_epi16(_mm256_maddubs_epi16(v0, low), ones));
        dot = _mm256_add_epi32(dot, _mm256_madd_epi16(_mm256_maddubs_epi16(v1, high), ones));
        run = _mm256_add_epi64(run, sums);
    }
    RunSums s;
    s.bytes = sum64(_mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1)));
    s.running = sum64(_mm_add_epi64(_mm256_castsi256_si128(run), _mm256_extracti128_si256(run, 1)));
    s.weighted = sum32(_mm_add_epi32(_mm256_castsi256_si128(dot), _mm256_extracti128_si256(dot, 1)));
    return s;
}

bool cpuHasAvx2()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}
#endif

RunSums runSumsPlain(const std::uint8_t *p, std::int64_t runs)
{
    RunSums s;
    for (std::int64_t r = 0; r < runs; ++r, p += 64) {
        for (std::uint32_t i = 0; i < 64; ++i) {
            s.bytes += p[i];
            s.weighted += i * p[i];
        }
        s.running += s.bytes;
    }
    return s;
}

} // namespace

bool available(Path path)
{
    switch (path) {
    case Path::Auto:
    case Path::Plain:
        return true;
    case Path::Sse2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case Path::Avx2:
#if defined(UBXCHECKSUM_AVX2)
        return cpuHasAvx2();
#else
        return false;
#endif
    }
    return false;
}

// Naming Avx2 skips the CPU test, so the caller needs a yes from available() first. A path that is
// not built in falls back to the plain loop.
RunSums runSums(const std::uint8_t *p, std::int64_t runs, Path path)
{
    switch (path) {
    case Path::Auto:
#if defined(UBXCHECKSUM_AVX2)
        // One run is not worth the wider registers' set-up.
        if (runs > 1 && cpuHasAvx2())
            return runSumsAvx2(p, runs);
#endif
#if defined(__SSE2__)
        return runSumsSse2(p, runs);
#else
        return runSumsPlain(p, runs);
#endif
    case Path::Avx2:
#if defined(UBXCHECKSUM_AVX2)
        return runSumsAvx2(p, runs);
#else
        break;
#endif
    case Path::Sse2:
#if defined(__SSE2__)
        return runSumsSse2(p, runs);
#else
        break;
#endif
    case Path::Plain:
        break;
    }
    return runSumsPlain(p, runs);
}

std::uint32_t fletcher(const std::uint8_t *p, std::int64_t n, Path path)
{
    const std::int64_t runs = n / 64;
    const RunSums s = runSums(p, runs, path);
    // ckB adds ckA after every byte: byte t of run r counts n - 64 r - t times.
    std::uint32_t a = s.bytes;
    // With n = 130, byte 3 of run 1 gets 64 * 1 from `running`, 2 for the tail and minus 3 from
    // `weighted`: 63, which is 130 - 64 - 3.
    std::uint32_t b = 64 * s.running + std::uint32_t(n - 64 * runs) * s.bytes - s.weighted;
    for (std::int64_t j = 64 * runs; j < n; ++j) {
        a += p[j];
        b += std::uint32_t(n - j) * p[j];
    }
    return std::uint8_t(a) | std::uint32_t(std::uint8_t(b)) << 8;
}

bool StretchChecksums::holds(const std::uint8_t *buf, std::int64_t begin, std::int64_t end, std::uint8_t ckA,
                             std::uint8_t ckB)
{
    const std::uint32_t wanted = ckA | std::uint32_t(ckB) << 8;
    const std::int64_t n = end - begin;
    // A frame is summed on its own while the sums of frames that failed stay
    // within what the frames that held cover; past that the block sums
    // answer, which are taken once per byte.
    if (m_failedBytes + n <= m_heldBytes + kOwnSumSlackBytes) {
        const bool held = fletcher(buf + begin, n, m_path) == wanted;
        (held ? m_heldBytes : m_failedBytes) += n;
        return held;
    }
    // Until a block is summed the start may still move, as entry 0 is zero for any start.
    // Afterwards it is fixed, and no later `begin` may lie before that block.
    if (m_blocks == 0)
        m_firstBlock = begin / kBlockBytes;
    // Counts only blocks that end at or before `end`, so no byte past the frame is read.
    const std::int64_t needed = end / kBlockBytes - m_firstBlock;
    // One entry more than blocks: entry k holds the sums before block k.
    if (std::int64_t(m_sumA.size()) < needed + 1) {
        m_sumA.resize(size_t(needed + 1));
        m_sumB.resize(size_t(needed + 1));
    }
    // Sums wrap modulo 2^32, a multiple of 256: their low bytes stay exact.
    for (; m_blocks < needed; ++m_blocks) {
        const std::int64_t at = (m_firstBlock + m_blocks) * kBlockBytes;
        // One run is 64 bytes, so a block must be that long too.
        const RunSums s = runSums(buf + at, 1, m_path);
        const size_t k = size_t(m_blocks);
        m_sumA[k + 1] = m_sumA[k] + s.bytes;
        // Weights by position in the buffer, not in the block, so one table serves frames starting
        // anywhere.
        m_sumB[k + 1] = m_sumB[k] + std::uint32_t(at) * s.bytes + s.weighted;
    }
    // Sums of buf[first block, at): the block sums, then the bytes of the part-block.
    const auto upTo = [&](std::int64_t at, std::uint32_t &a, std::uint32_t &b) {
        const std::int64_t block = at / kBlockBytes;
        a = m_sumA[size_t(block - m_firstBlock)];
        b = m_sumB[size_t(block - m_firstBlock)];
        for (std::int64_t i = block * kBlockBytes; i < at; ++i) {
            a += buf[i];
            b += std::uint32_t(i) * buf[i];
        }
    };
    std::uint32_t aBegin, bBegin, aEnd, bEnd;
    upTo(begin, aBegin, bBegin);
    upTo(end, aEnd, bEnd);
    const std::uint32_t a = aEnd - aBegin;
    // Bytes 1, 2, 3 at 100 to 102 with `end` 103: 103 * 6 - 608 = 10, the same as 3 * 1 + 2 * 2 +
    // 1 * 3.
    const std::uint32_t b = std::uint32_t(end) * a - (bEnd - bBegin); // byte i counts (end - i) times
    const bool held = (std::uint8_t(a) | std::uint32_t(std::uint8_t(b)) << 8) == wanted;
    // A failure here is not charged, as it cost no full summing; a success can earn later frames
    // direct summing again.
    if (held)
        m_heldBytes += n;
    return held;
}

} // namespace ubxchecksum
