// Shared helpers of the command-client tests: run one request against a fake module.
#pragma once

#include <string>
#include <vector>

#include "fake_module.h"
#include "korturequest.h"

struct Collected {
    std::string out;
    std::string err;
    std::vector<std::string> outChunks;
    std::vector<std::string> order;  // "out"/"err" in the order the callbacks ran
};

// Runs `words` on 127.0.0.1:port, collecting the text the callbacks received.
kortu_res_t runWords(const std::vector<std::string>& words, uint16_t port, Collected* collected = nullptr);

std::string readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::string& bytes);
