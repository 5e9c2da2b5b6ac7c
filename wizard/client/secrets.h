#pragma once

// The secrets the program knows in this run (correction-stream paths and
// their parts, Wi-Fi keys, LTE PIN and password), kept in one process-wide
// set, and the one masking of text that leaves the program. Whatever learns
// a secret adds it here; whatever shows, prints or writes text masks it here.

#include <memory>
#include <string>
#include <vector>

namespace secrets {

// What a masked secret becomes.
constexpr const char* kMask = "****";
// Secrets shorter than this (in characters) are masked only as a word of
// their own: a one-letter password masked inside every word would garble the
// text and give the letter away by its gaps.
constexpr std::size_t kWordOnlyBelowChars = 4;

struct Secret;

// A set of secrets; thread-safe. The program keeps one (`known`); tests keep
// their own.
class SecretSet {
public:
    SecretSet();

    // Adds a secret (an empty text is no secret).
    void add(const std::string& secret);
    // Adds a correction-stream path and its parts: the whole path, its
    // "user:password" and the user and the password each on its own (a
    // device's words may repeat any of them). A path that does not split
    // cleanly adds every reading it could have, so an odd path is masked too.
    // A text without "user:password@" carries no secret.
    void addCorrectionPath(const std::string& path);
    // `text` with every secret masked.
    std::string mask(const std::string& text) const;

    // The secrets as they are now, longest first (a mask in progress keeps
    // the set it started with).
    std::shared_ptr<const std::vector<Secret>> snapshot() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

struct Secret {
    std::string text;
    bool wordOnly = false;  // shorter than kWordOnlyBelowChars
};

// Every secret the program knows in this run.
SecretSet& known();

// known().add / addCorrectionPath / mask.
void add(const std::string& secret);
void addCorrectionPath(const std::string& path);
std::string mask(const std::string& text);

// Masks text that arrives in pieces (a device's echo, a console): a secret
// split across two pieces is masked too. The end of a piece that may be the
// start of a secret (or a short secret that may still go on into a word) is
// held back until the next piece or `finish` decides it.
class StreamMask {
public:
    explicit StreamMask(const SecretSet& set = known()) : m_set(set) {}

    // The text that can be passed on now.
    std::string feed(const std::string& piece);
    // What is still held back, masked; the mask starts afresh afterwards.
    std::string finish();

private:
    std::string scan(bool last);

    const SecretSet& m_set;
    std::string m_pending;
    char m_before = 0;  // the text's character before m_pending; 0 at its start
};

// A correction-stream path "user:password@host:port/mountpoint", split.
struct CorrectionPath {
    std::string user;
    std::string password;
    std::string host;  // as written, brackets of an IPv6 address included
    int port = 0;
    std::string mountPoint;
    std::size_t passwordBegin = 0;  // byte offsets of the password in the text
    std::size_t passwordEnd = 0;
};

// Where the password of `text` stands as the user types it, [begin, end) in
// bytes: between the first ":" and the last "@" (the split below reads it
// there too). False when the text has no password yet.
bool passwordSpan(const std::string& text, std::size_t& begin, std::size_t& end);

// The one split of a correction-stream path, for writing, checking, showing
// and masking alike. The user ends at the first ":" (it may be an e-mail
// address), the password at the last "@" (it may hold ":", "@", "/" and
// "://"); host, port and mount point follow, so the mount point holds no "@".
// Returns "" and fills `out` when the text is one path that can be read only
// one way; otherwise the words that say what is wrong with it.
std::string splitCorrectionPath(const std::string& text, CorrectionPath& out);

}  // namespace secrets
