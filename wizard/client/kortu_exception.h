#pragma once

#include <exception>
#include <string>

// Outcome of one remote command.
struct kortu_res_t {
    std::string operation;
    std::string message;     // the service's final text, or the client's own "ERROR: ..." reason
    bool success = false;    // the service reported success (and every result file was stored)
    bool connected = false;  // at least one byte came back from the service
    long millis = 0;         // wall-clock duration of the call

    // Throws kortu_call_exception unless the call connected and succeeded.
    void validate(const char* file, int line) const;
};

class kortu_exception : public std::exception {
public:
    kortu_exception(const char* message, const char* file, int line);
    kortu_exception(std::string message, const char* file, int line);
    ~kortu_exception() override;
    const char* what() const noexcept override;

private:
    std::string m_full;

public:
    std::string message;
    std::string file;
    int line;
};

class kortu_call_exception : public kortu_exception {
public:
    kortu_call_exception(kortu_res_t result, const char* message, const char* file, int line);
    ~kortu_call_exception() override;

    kortu_res_t result;
};
