/*
 * Scans replies chunk by chunk: feed() joins each chunk to the held tail, moves from the first
 * word to the second, and ignores input after success until reset().
 */
#include "uploadreplies.h"

constexpr char UploadReplies::kReadyWord[];
constexpr char UploadReplies::kSuccessWord[];

UploadReplies::Step UploadReplies::feed(const QByteArray &chunk)
{
    Step step;
    if (m_success)
        return step;  // the upload is over; later bytes mean nothing
    m_held += chunk;
    if (!m_ready) {
        const int ready = m_held.indexOf(kReadyWord);
        if (ready < 0) {
            // Four bytes are enough: "okREA" leaves "kREA", and a following "DY" completes the
            // word at index 1.
            m_held = m_held.right(kReadyWordSize - 1);
            return step;
        }
        // Only what follows "READY" may hold "SUCCESS".
        m_held.remove(0, ready + kReadyWordSize);
        m_ready = true;
        step.ready = true;
    }
    // Also reached in the call that found the first word, so one chunk can set both flags.
    if (m_held.contains(kSuccessWord)) {
        m_held.clear();
        m_success = true;
        step.success = true;
        return step;
    }
    m_held = m_held.right(kSuccessWordSize - 1);
    return step;
}

void UploadReplies::reset()
{
    m_held.clear();
    m_ready = false;
    m_success = false;
}
