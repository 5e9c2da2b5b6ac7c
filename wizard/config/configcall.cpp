/*
 * Runs a call and returns its result; runQuiet swaps the echo for two empty handlers.
 */
#include "configcall.h"

namespace configcall {

kortu_res_t run(KortuCall call)
{
    return call.dispatch();
}

kortu_res_t runQuiet(KortuCall call)
{
    KortuRequest request(call);
    return request.dispatchEvents([](const std::string&) {}, [](const std::string&) {});
}

}  // namespace configcall
