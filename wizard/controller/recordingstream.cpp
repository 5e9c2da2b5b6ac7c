#include "recordingstream.h"

#include <cstring>

constexpr char RecordingStream::kEndWord[];

namespace {

// Length of the longest suffix of data[0, n) that is a prefix of the end word
// (the whole word included).
int heldSuffix(const char *data, int n)
{
    const int most = qMin(n, RecordingStream::kEndWordSize);
    for (int k = most; k > 0; --k) {
        if (std::memcmp(data + n - k, RecordingStream::kEndWord, size_t(k)) == 0)
            return k;
    }
    return 0;
}

}  // namespace

QByteArray RecordingStream::feed(const QByteArray &chunk)
{
    if (m_held.isEmpty()) {
        const int k = heldSuffix(chunk.constData(), chunk.size());
        if (k == 0)
            return chunk;  // shared, no copy
        m_held = chunk.right(k);
        return chunk.left(chunk.size() - k);
    }
    // Only the held bytes and the start of the chunk need joining.
    QByteArray data = m_held + chunk;
    const int k = heldSuffix(data.constData(), data.size());
    m_held = data.right(k);
    data.chop(k);
    return data;
}

QByteArray RecordingStream::takeHeld()
{
    QByteArray held = m_held;
    m_held.clear();
    return held;
}
