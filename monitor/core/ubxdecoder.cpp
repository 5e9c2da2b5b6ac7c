#include "ubxdecoder.h"

#include <QDebug>

#include <cstdio>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define UBX_AVX2_DISPATCH 1
#endif

#include "solutionmodel.h"
#include "ubxmessages.h"

namespace {
void writeLine(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

#if defined(__SSE2__)
alignas(16) constexpr qint16 kIndex[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                          32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                          48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};

quint32 sum64(__m128i v) { return quint32(_mm_cvtsi128_si32(_mm_add_epi64(v, _mm_unpackhi_epi64(v, v)))); }

quint32 sum32(__m128i v)
{
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return quint32(_mm_cvtsi128_si32(v));
}
#endif

// Sums over `runs` runs of 64 bytes.
struct RunSums {
    quint32 bytes = 0;     // of all bytes
    quint32 weighted = 0;  // of each byte times its index within its run
    quint32 running = 0;   // over runs, of the bytes of that run and all before it
};

#if defined(UBX_AVX2_DISPATCH)
__attribute__((target("avx2"))) RunSums runSumsAvx2(const uchar* p, qint64 runs)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i low = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                         21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i high = _mm256_add_epi8(low, _mm256_set1_epi8(32));
    const __m256i ones = _mm256_set1_epi16(1);
    __m256i sums = zero, dot = zero, run = zero;
    for (qint64 r = 0; r < runs; ++r, p += 64) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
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
#endif

RunSums runSums(const uchar* p, qint64 runs)
{
#if defined(UBX_AVX2_DISPATCH)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 && runs > 1)
        return runSumsAvx2(p, runs);
#endif
    RunSums s;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const auto* index = reinterpret_cast<const __m128i*>(kIndex);
    __m128i sums = zero, dot = zero, run = zero;
    for (qint64 r = 0; r < runs; ++r, p += 64) {
        for (int k = 0; k < 4; ++k) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            sums = _mm_add_epi64(sums, _mm_sad_epu8(v, zero));
            dot = _mm_add_epi32(dot, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), _mm_load_si128(index + 2 * k)));
            dot = _mm_add_epi32(dot, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), _mm_load_si128(index + 2 * k + 1)));
        }
        run = _mm_add_epi64(run, sums);
    }
    s.bytes = sum64(sums);
    s.weighted = sum32(dot);
    s.running = sum64(run);
#else
    for (qint64 r = 0; r < runs; ++r, p += 64) {
        for (quint32 i = 0; i < 64; ++i) {
            s.bytes += p[i];
            s.weighted += i * p[i];
        }
        s.running += s.bytes;
    }
#endif
    return s;
}

// The UBX checksum of the `n` bytes at `p`, as ckA | ckB << 8.
quint32 fletcher(const uchar* p, qint64 n)
{
    const qint64 runs = n / 64;
    const RunSums s = runSums(p, runs);
    // ckB adds ckA after every byte: byte t of run r counts n - 64 r - t times.
    quint32 a = s.bytes;
    quint32 b = 64 * s.running + quint32(n - 64 * runs) * s.bytes - s.weighted;
    for (qint64 j = 64 * runs; j < n; ++j) {
        a += p[j];
        b += quint32(n - j) * p[j];
    }
    return quint8(a) | quint32(quint8(b)) << 8;
}
}  // namespace

bool UbxChecksums::holds(const uchar* buf, qint64 begin, qint64 end, quint8 ckA, quint8 ckB)
{
    const quint32 wanted = ckA | quint32(ckB) << 8;
    const qint64 n = end - begin;
    // A frame is summed on its own while the sums of frames that failed stay
    // within what the frames that held cover; past that the block sums answer,
    // which are taken once per byte.
    if (failedBytes + n <= heldBytes + kOwnSumSlackBytes) {
        const bool held = fletcher(buf + begin, n) == wanted;
        (held ? heldBytes : failedBytes) += n;
        return held;
    }
    if (blocks == 0)
        firstBlock = begin / kBlockBytes;
    const qint64 needed = end / kBlockBytes - firstBlock;
    if (qint64(sumA.size()) < needed + 1) {
        sumA.resize(size_t(needed + 1));
        sumB.resize(size_t(needed + 1));
    }
    // Sums wrap modulo 2^32, a multiple of 256: their low bytes stay exact.
    for (; blocks < needed; ++blocks) {
        const qint64 at = (firstBlock + blocks) * kBlockBytes;
        const RunSums s = runSums(buf + at, 1);
        const size_t k = size_t(blocks);
        sumA[k + 1] = sumA[k] + s.bytes;
        sumB[k + 1] = sumB[k] + quint32(at) * s.bytes + s.weighted;
    }
    // Sums of buf[first block, at): the block sums, then the bytes of the part-block.
    const auto upTo = [&](qint64 at, quint32& a, quint32& b) {
        const qint64 block = at / kBlockBytes;
        a = sumA[size_t(block - firstBlock)];
        b = sumB[size_t(block - firstBlock)];
        for (qint64 i = block * kBlockBytes; i < at; ++i) {
            a += buf[i];
            b += quint32(i) * buf[i];
        }
    };
    quint32 aBegin, bBegin, aEnd, bEnd;
    upTo(begin, aBegin, bBegin);
    upTo(end, aEnd, bEnd);
    const quint32 a = aEnd - aBegin;
    const quint32 b = quint32(end) * a - (bEnd - bBegin);  // byte i counts (end - i) times
    const bool held = (quint8(a) | quint32(quint8(b)) << 8) == wanted;
    if (held)
        heldBytes += n;
    return held;
}

UbxDecoder::UbxDecoder(SolutionModel* model) : model(model), diagnostic(writeLine)
{
    buffer.reserve(kReservedBytes);
}

qint64 UbxDecoder::feed(const char* data, qint64 size)
{
    if (size <= 0)
        return 0;
    buffer.append(data, int(size));
    totalBytes += size;

    const auto* bytes = reinterpret_cast<const uchar*>(buffer.constData());
    const qint64 length = buffer.size();
    qint64 n = 0;
    bool skipped = false;
    checksums.reset();
    while (n + kFrameOverheadBytes <= length) {
        const uchar* f = bytes + n;
        if (f[0] != ubx::kSync1 || f[1] != ubx::kSync2 || f[2] != ubx::kClassSolution) {
            ++n;
            skipped = true;
            continue;
        }
        const quint8 id = f[3];
        if (id == ubx::kIdMessage) {
            qDebug() << "Message received!!!";
            ++n;
            skipped = true;
            continue;
        }
        if (id < ubx::kIdSolution || id > ubx::kIdOther) {
            ++n;
            skipped = true;
            continue;
        }
        const qint64 payloadLength = qFromLittleEndian<quint16>(f + 4);
        if (n + payloadLength + kFrameOverheadBytes > length)
            break;  // the rest of the frame comes with a later read
        // A damaged or stray header must not hide the frames behind it, and
        // garbage must not be shown: only a frame whose checksum holds counts.
        const qint64 end = n + kHeaderBytes + payloadLength;
        if (!checksums.holds(bytes, n + 2, end, bytes[end], bytes[end + 1])) {
            ++n;
            skipped = true;
            continue;
        }
        ++messages;
        if (!model->decodeUbxMessage(id, reinterpret_cast<const char*>(f + kHeaderBytes), int(payloadLength))) {
            // Counts or lengths that overrun the payload: dropped whole.
            ++dropped;
            skipped = true;
        }
        n += payloadLength + kFrameOverheadBytes;
    }
    if (skipped && diagnostic)
        diagnostic(QStringLiteral("UBX decoding: skipped bytes (TUK solution)."));
    buffer.remove(0, int(n));
    return size;
}
