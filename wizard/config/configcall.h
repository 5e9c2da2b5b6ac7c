#pragma once

// Running the commands of the configuration clients. The request engine masks
// every secret it knows in what it echoes and in the call history (secrets.h);
// reads of a secret, whose value is not known before it arrives, are not
// echoed at all.

#include "kortucall.h"
#include "korturequest.h"

namespace configcall {

// The call with the service's output echoed as usual.
kortu_res_t run(KortuCall call);

// A read of a secret: the call without any echo.
kortu_res_t runQuiet(KortuCall call);

}  // namespace configcall
