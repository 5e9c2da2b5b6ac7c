/*
 * Collects a command's words, operation first and then name and value in turn, and hands them to a
 * KortuRequest that lives for one dispatch.
 */
#include "kortucall.h"

#include "korturequest.h"

KortuCall::KortuCall(const char* operation) { parameters.emplace_back(operation ? operation : ""); }

KortuCall KortuCall::host(std::string host_, int port_)
{
    hostname = std::move(host_);
    port = port_;
    return *this;
}

KortuCall KortuCall::param(const char* name, const char* value)
{
    return param(name, std::string(value ? value : ""));
}

// Changes this object and returns a copy, so a chain continues on the copy.
KortuCall KortuCall::param(const char* name, std::string value)
{
    parameters.emplace_back(name ? name : "");
    parameters.push_back(std::move(value));
    return *this;
}

kortu_res_t KortuCall::dispatch()
{
    KortuRequest request(*this);
    return request.dispatchEvents();
}

kortu_res_t KortuCall::dispatch(std::function<void(std::string)> callback)
{
    KortuRequest request(*this);
    return request.dispatchEvents(callback, callback);
}
