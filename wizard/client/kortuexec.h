#pragma once

#include <map>
#include <string>

#include "kortu_exception.h"

// Runs `operation` with the options in ascending name order, on the address in
// the option "-server" (else 127.0.0.1), port 5001; the service's text is dropped.
kortu_res_t kortu_remote_exec_m(std::string operation, std::map<std::string, std::string> options);
