#pragma once

#include <QByteArray>

// Finds the module's replies to an option-file upload: first "READY" (the
// module waits for the file), then "SUCCESS" (it took the file). A word may
// arrive split over reads, so the scanner keeps only the end of what came that
// could still begin the word it waits for; "SUCCESS" counts only after "READY".
class UploadReplies
{
public:
    static constexpr char kReadyWord[] = "READY";
    static constexpr int kReadyWordSize = 5;
    static constexpr char kSuccessWord[] = "SUCCESS";
    static constexpr int kSuccessWordSize = 7;
    // The most bytes kept between reads.
    static constexpr int kMaxHeld = kSuccessWordSize - 1;

    struct Step
    {
        bool ready = false;    // "READY" came with this chunk: the file is due now
        bool success = false;  // "SUCCESS" came with this chunk, after "READY"
    };

    Step feed(const QByteArray &chunk);
    bool readySeen() const { return m_ready; }
    bool successSeen() const { return m_success; }
    int heldSize() const { return m_held.size(); }
    void reset();

private:
    QByteArray m_held;  // at most kMaxHeld bytes
    bool m_ready = false;
    bool m_success = false;
};
