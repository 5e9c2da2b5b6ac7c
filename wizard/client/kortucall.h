#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kortu_exception.h"

// Builder of one remote command, used by value as one chain:
//   KortuCall("Record.setMode").host(address, 5001).param("-mode", "RAW").dispatch();
class KortuCall {
public:
    explicit KortuCall(const char* operation);

    KortuCall host(std::string host, int port);
    KortuCall param(const char* name, const char* value);
    KortuCall param(const char* name, std::string value);

    // Output text to standard output, error text to standard error. Never throws.
    kortu_res_t dispatch();
    // Output and error text alike to `callback` as they arrive. Never throws.
    kortu_res_t dispatch(std::function<void(std::string)> callback);

    std::string getHostname() const { return hostname; }
    int getPort() const { return port; }
    std::vector<std::string> getParameters() const { return parameters; }

private:
    int port = 5001;
    std::string hostname;
    std::vector<std::string> parameters;
};
