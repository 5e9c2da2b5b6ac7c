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

}  // namespace configcall
