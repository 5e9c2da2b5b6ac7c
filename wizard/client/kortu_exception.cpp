/*
 * Turns a failed remote call into an exception that carries the call's outcome and the source
 * position passed in.
 */
#include "kortu_exception.h"

kortu_exception::kortu_exception(const char* message, const char* file, int line)
    : kortu_exception(std::string(message ? message : ""), file, line)
{
}

kortu_exception::kortu_exception(std::string message_, const char* file_, int line_)
    : message(std::move(message_)), file(file_ ? file_ : ""), line(line_)
{
    // Built once here so that what() can return a stable pointer without allocating; for example
    // "text: a.cpp:7".
    m_full = message + ": " + file + ":" + std::to_string(line);
}

kortu_exception::~kortu_exception() = default;

const char* kortu_exception::what() const noexcept { return m_full.c_str(); }

kortu_call_exception::kortu_call_exception(kortu_res_t result_, const char* message, const char* file, int line)
    : kortu_exception(message, file, line), result(std::move(result_))
{
}

kortu_call_exception::~kortu_call_exception() = default;

void kortu_res_t::validate(const char* file, int line) const
{
    if (connected && success)
        return;
    // The operation's name goes into both texts; the service's message is added only when a
    // connection was made.
    const std::string text = !connected ? "KORTU Call could not connect: " + operation
                                        : "KORTU Call connected but failed: " + operation + ": " + message;
    throw kortu_call_exception(*this, text.c_str(), file, line);
}
