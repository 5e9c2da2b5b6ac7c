/*
 * Lays the operation and its options out as name and value in turn, the word order KortuRequest
 * parses, and runs the request once.
 */
#include "kortuexec.h"

#include <vector>

#include "korturequest.h"

kortu_res_t kortu_remote_exec_m(std::string operation, std::map<std::string, std::string> options)
{
    std::vector<std::string> words;
    words.reserve(1 + 2 * options.size());
    words.push_back(std::move(operation));
    for (auto& option : options) {
        words.push_back(option.first);
        words.push_back(option.second);
    }
    KortuRequest request(std::move(words));
    return request.dispatchEvents(nullptr, nullptr);
}
