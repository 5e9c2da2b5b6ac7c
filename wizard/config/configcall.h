#pragma once

// Running the commands of the configuration clients: the plain echo of the
// service's text, and the redacted form for commands that carry a secret.

#include <string>
#include <vector>

#include "kortucall.h"
#include "korturequest.h"

namespace configcall {

// The call with the service's output echoed as usual.
kortu_res_t run(KortuCall call);

// A call whose words or reply carry credentials: every secret in the echoed
// output is masked, and the secrets are kept out of the call history.
// With `quiet` the echo is dropped altogether (reads of a secret, whose value
// is not known in advance).
kortu_res_t runSecret(KortuCall call, const std::vector<std::string>& secrets, bool quiet = false);

// The text with every occurrence of each non-empty secret masked.
std::string redact(std::string text, const std::vector<std::string>& secrets);

// Masks secrets in text that arrives in pieces, so that a secret split across
// two pieces is masked too: the end of a piece that may be the start of a
// secret is held back (at most the longest secret's length) until the next
// piece or `finish` decides it.
class SecretMask {
public:
    explicit SecretMask(const std::vector<std::string>& secrets);

    // The text that can be passed on now.
    std::string feed(const std::string& piece);
    // What is still held back, masked; the mask is empty afterwards.
    std::string finish();

private:
    std::string scan(bool last);

    std::vector<std::string> m_secrets;  // non-empty, longest first
    std::string m_pending;
};

// The secrets a correction-stream path "user:password@caster..." carries: the
// whole path, the user and password part, the user and the password, each on
// its own, as a device's words may repeat any of them. A text without that
// part (no "@", or an empty user and password) carries none; an empty user or
// password alone is left to the masks to skip.
std::vector<std::string> correctionPathSecrets(const std::string& path);

}  // namespace configcall
